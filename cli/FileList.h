#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "imaging/ThumbnailName.h"

// The files a run makes thumbnails of, from the operands and lists of the command line.
struct FileListFailure {
    std::string path;
    std::string text;  // as the window would show it, then the system's reason
};

struct FileList {
    // In the order named; a folder's photographs in the order PhotoFilesIn gives them.
    std::vector<std::string> files;
    // For each file, the folders between the FOLDER it was found in and itself ("b/c" for FOLDER/b/c/x.jpg);
    // empty for a file named on its own or directly inside its FOLDER.
    std::vector<std::string> subfolders;
    // Folders and lists of names that could not be read.
    std::vector<FileListFailure> failures;
};

// A FOLDER (also through a symbolic link) stands for the photographs in it (PhotoFilesIn, with recursive its
// sub-folders too); anything else is a file to try, whatever its name. A list holds names one per line, or with
// nullSeparated each ended by a NUL byte; each name is taken as an operand would be, and empty ones are skipped.
// With besideSources, a folder's file that is by namePattern the thumbnail of another photograph beside it is an
// earlier thumbnail and left out, so that runs with a pattern of their own do not make thumbnails of
// thumbnails (the window's pattern is left out by PhotoFilesIn already).
FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated,
                   const std::string& namePattern = kDefaultNamePattern, bool besideSources = true);
