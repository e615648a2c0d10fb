#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// A crop against the plain size it is made from: tolvaner-thumb --crop -s 256x256 --smooth of a 24 MP baseline
// photograph against -s 256 --smooth, each a whole process, in turn round after round.
struct CropRow {
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    std::string skipped;
};

struct CropOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    bool smoke = false;  // the 1 MP photograph
};

struct CropResults {
    std::vector<CropRow> rows;
    int runs = 0;
    std::string photo;
    std::vector<std::string> problems;
};

CropResults RunCropBenchmark(const CropOptions& options);

// The section of the report: the table and the bar.
std::string FormatCropReport(const CropResults& results);
