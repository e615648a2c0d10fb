#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// tolvaner-thumb as the desktop's JPEG thumbnailer against gdk-pixbuf-thumbnailer, the one Debian's desktops run:
// one photograph at a time at size 256, each a whole process (time, peak memory, the quality of the PNG against a
// careful reference), and the desktop's cache of a whole folder made at both sizes.
struct DesktopFileRow {
    std::string photo;
    std::string method;  // "tolvaner-thumb" or "gdk-pixbuf-thumbnailer"
    std::string command;
    std::vector<ChildRun> runs;
    double psnr = 0;  // dB against the reference; NaN when not measured
    std::string skipped;
};

struct DesktopCacheRow {
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    std::string skipped;
};

struct DesktopOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    int copies = 100;    // photographs in the cached folder, half baseline, half progressive
    bool smoke = false;  // 1 MP photographs and a folder of four
};

struct DesktopResults {
    std::vector<DesktopFileRow> files;   // for each photograph ours, then gdk-pixbuf's
    std::vector<DesktopCacheRow> cache;  // ours, then gdk-pixbuf's
    std::string baseline;                // the photographs' labels
    std::string progressive;
    std::string previews;
    std::string folder;                     // the cached folder, in words
    double progressiveCoefficientsMiB = 0;  // libjpeg's coefficient buffer for the progressive photograph
    double benchResidentMiB = 0;  // this program's anonymous pages as it starts them, which no peak falls below
    int cores = 1;
    int runs = 0;
    std::string skipped;  // why the part did not run; empty when it did
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

DesktopResults RunDesktopBenchmark(const DesktopOptions& options);

// The section of the report: the tables and the bars.
std::string FormatDesktopReport(const DesktopResults& results);
