#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "imaging/PhotoFiles.h"

// The files a run makes thumbnails of, from the operands and lists of the command line, in the order named (a
// folder's photographs in the order PhotoFilesIn gives them); and the folders, photographs and lists of names
// that could not be read.
using FileListFailure = TListingFailure;
using FileList = TPhotoList;

// A FOLDER (also through a symbolic link) stands for the photographs in it (PhotoFilesIn, with recursive its
// sub-folders too); anything else is a file to try, whatever its name. A list holds names one per line, or with
// nullSeparated each ended by a NUL byte; each name is taken as an operand would be, and empty ones are skipped.
FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated);
