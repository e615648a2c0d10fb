#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// A 24 MP CMYK photograph with Ghostscript's CMYK profile embedded, made smooth at 640 by tolvaner-thumb and by
// vipsthumbnail (which also converts through the profile to sRGB), each a whole process.
struct ColourRow {
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    bool ours = false;
    std::string skipped;
};

struct ColourOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    bool smoke = false;  // a 1 MP photograph, ours only
};

struct ColourResults {
    std::vector<ColourRow> rows;
    int runs = 0;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

ColourResults RunColourBenchmark(const ColourOptions& options);

// The section of the report: the table and the bar.
std::string FormatColourReport(const ColourResults& results);
