#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/PhotoGenerator.h"

enum class FolderMethod { OursOneJob, OursAllJobs, VipsOneProcess, VipsPerFile, ImageMagickPerFile };

// One method over one folder of photographs, timed as whole processes.
struct FolderRow {
    std::string folder;  // how the table names the folder
    FolderMethod method = FolderMethod::OursOneJob;
    std::string command;  // as a user would type it
    int jobs = 1;         // files made at once
    int files = 0;
    std::vector<ChildRun> runs;
    std::string skipped;                // why the row has no figures; empty when it has them
    std::uint64_t singleFileBound = 0;  // ours: the one-file memory bound for this folder's photograph
    bool againstVips = false;           // the bar against vipsthumbnail applies to this folder
};

struct FolderOptions {
    std::string thumbnailer;  // the built tolvaner-thumb
    std::string directory;    // an empty directory to work in
    int runs = 3;
    int warmup = 1;
    int copies = 16;        // of each photograph of several megapixels
    int smallCopies = 200;  // of the 1 MP photograph, where the start-up and the per-file work weigh
    bool smoke = false;     // two copies of the 1 MP photograph, ours only
    bool tools = true;
};

struct FolderResults {
    std::vector<FolderRow> rows;
    int cores = 1;
    int runs = 0;
    std::vector<std::string> problems;  // our program failed or wrote a wrong thumbnail
    std::vector<std::string> notes;     // tools that could not be compared
};

const char* FolderMethodName(FolderMethod method);

// Copies of the large baseline and progressive photographs and of the 1 MP one, each in a folder of their own; every
// method makes the 640 thumbnails of a whole folder, methods taking turns within each round so that drift of the
// machine falls on all alike.
FolderResults RunFolderBenchmark(const FolderOptions& options);
