#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// tolvaner-thumb's other outputs against vipsthumbnail: three sizes from one decoding of a 24 MP photograph
// against one size and against three vipsthumbnail runs, and folders of 24 MP photographs written as WebP and AVIF
// against the faster of vipsthumbnail's two ways, each a whole process.
struct FormatsRow {
    std::string section;  // "sizes", "webp" or "avif"
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    bool ours = false;
    std::string skipped;
};

struct FormatsOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    int copies = 16;     // photographs in each folder
    bool smoke = false;  // the 1 MP photograph, two copies, ours only
};

struct FormatsResults {
    std::vector<FormatsRow> rows;
    int cores = 1;
    int runs = 0;
    double memoryBarMiB = 0;  // three sizes' peak: the one-size bound and the three thumbnails
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

FormatsResults RunFormatsBenchmark(const FormatsOptions& options);

// The section of the report: the tables and the bars.
std::string FormatFormatsReport(const FormatsResults& results);
