#pragma once

#include <cstdint>

#include "bench/PhotoGenerator.h"

// libjpeg's working rows and ours while rows are read: 64 rows of 4 bytes a pixel.
std::uint64_t WorkingRowBytes(const PhotoRecipe& photo);

// libjpeg keeps every block's 64 coefficients of a file of several scans until its last scan; a single-scan
// file is decoded a row of blocks at a time, so this is 0 for it.
std::uint64_t CoefficientBytes(const PhotoRecipe& photo);

// What one thumbnail run may hold at its peak: the file, the working rows, libjpeg's coefficient buffer for a
// file of several scans, twice the thumbnail (4 bytes a pixel) and 20 MB for the program itself. No full-size
// bitmap: the rows go straight into the thumbnail.
std::uint64_t SingleFileMemoryBound(const PhotoRecipe& photo, std::uint64_t fileBytes, int thumbnailWidth,
                                    int thumbnailHeight);
