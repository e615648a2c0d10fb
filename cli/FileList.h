#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/RunPlan.h"
#include "files/PhotoFiles.h"

// A folder, photograph or list of names that could not be read.
using FileListFailure = TListingFailure;

// The files a run makes thumbnails of, each with the path its thumbnail goes to (ThumbnailTarget), in the order
// named (a folder's photographs in the order PhotoFilesIn gives them); and what could not be read.
struct FileList {
    std::vector<PlannedFile> files;
    std::vector<FileListFailure> failures;
};

// The operands and lists of the options, in their order. A FOLDER (also through a symbolic link) stands for the
// photographs in it (PhotoFilesIn, with recursive its sub-folders too); anything else is a file to try, whatever
// its name. A list holds names one per line, or with nullSeparated each ended by a NUL byte; each name is taken
// as an operand would be, empty ones are skipped, and one holding a NUL byte is a failure.
//
// What the run itself makes is never listed again: the output folder met on the way down is passed by, with all
// below it, and a file found in a folder that is, by the run's name pattern and output folder, the thumbnail of
// another file of the run (the same file, by whatever path or link) is left out. With desktopCache each photograph
// has one thumbnail per class, at its place in the cache.
FileList ListFiles(const ThumbOptions& options);
