#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "files/PhotoFiles.h"
#include "files/ThumbnailName.h"

// The files a run makes thumbnails of, from the operands and lists of the command line, in the order named (a
// folder's photographs in the order PhotoFilesIn gives them); and the folders, photographs and lists of names
// that could not be read.
using FileListFailure = TListingFailure;
using FileList = TPhotoList;

// A FOLDER (also through a symbolic link) stands for the photographs in it (PhotoFilesIn, with recursive its
// sub-folders too); anything else is a file to try, whatever its name. A list holds names one per line, or with
// nullSeparated each ended by a NUL byte; each name is taken as an operand would be, and empty ones are skipped.
//
// With besideSources, a folder's file that is by namePattern the thumbnail of another photograph beside it is an
// earlier thumbnail and left out, so that runs with a pattern of their own do not make thumbnails of
// thumbnails (the window's pattern is left out by PhotoFilesIn already).
FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated,
                   const std::string& namePattern = kDefaultNamePattern, bool besideSources = true);
