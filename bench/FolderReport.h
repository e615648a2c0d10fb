#pragma once

#include <string>

#include "bench/FolderRun.h"

// The folder run as a Markdown section: one row per folder and method, then the bars for our program (parallel
// efficiency, against the peers, peak memory), each met or missed with its figures.
std::string FormatFolderReport(const FolderResults& results);

// True when every bar of the folder run was met.
bool FolderBarsMet(const FolderResults& results);
