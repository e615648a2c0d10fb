#pragma once

#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// What keeping metadata costs: tolvaner-thumb --smooth --keep-metadata against --smooth on a folder of 1 MP
// photographs with a camera's EXIF (an embedded preview, GPS, exposure), XMP and IPTC, each a whole process.
struct MetadataOptions {
    std::string thumbnailer;
    std::string directory;  // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    int copies = 200;    // photographs in the folder
    bool smoke = false;  // two copies
};

struct MetadataRow {
    std::string method;
    std::string command;
    std::vector<ChildRun> runs;
    std::string skipped;
};

struct MetadataResults {
    std::vector<MetadataRow> rows;
    int copies = 0;
    int runs = 0;
    std::vector<std::string> problems;
};

MetadataResults RunMetadataBenchmark(const MetadataOptions& options);

// The section of the report: the table and the bar.
std::string FormatMetadataReport(const MetadataResults& results);
