#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// tolvaner-thumb --smooth against vipsthumbnail -s N, the tool people use for smooth thumbnails: each generated
// photograph as a whole process (time, peak memory, and the quality of both against a careful reference), and
// folders of copies with the default jobs against the faster of vipsthumbnail's two ways.
struct SmoothFileRow {
    std::string photo;
    std::string method;  // "ours --smooth" or "vipsthumbnail"
    std::vector<ChildRun> runs;
    double psnr = 0;          // dB against the reference; NaN when not measured
    double memoryBarMiB = 0;  // ours only: the most one job may take for this photograph; 0 for none
    std::string skipped;
};

struct SmoothFolderRow {
    std::string folder;
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    double bar = 0;  // ours only: the most its time may be, as a share of the faster vipsthumbnail way
    std::string skipped;
};

struct SmoothOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    int largeCopies = 8;    // 24 MP folders
    int smallCopies = 100;  // the 1 MP folder
    bool smoke = false;     // the 1 MP photograph and a folder of two, ours only
    bool folders = true;
};

struct SmoothResults {
    std::vector<SmoothFileRow> files;
    std::vector<SmoothFolderRow> folders;
    int cores = 1;
    int runs = 0;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

SmoothResults RunSmoothBenchmark(const SmoothOptions& options);

// The section of the report: two tables and the bars.
std::string FormatSmoothReport(const SmoothResults& results);
