#pragma once

#include <cstdint>

#include "bench/PhotoGenerator.h"

// The decoded full-size bitmap: 3 bytes a pixel (1 for grey), rows padded to 4 bytes.
std::uint64_t DecodedBitmapBytes(const PhotoRecipe& photo);

// libjpeg keeps every block's 64 coefficients of a file of several scans until its last scan; a single-scan
// file is decoded a row of blocks at a time, so this is 0 for it.
std::uint64_t CoefficientBytes(const PhotoRecipe& photo);

// What one thumbnail run may hold at its peak: the file, the decoded bitmap, libjpeg's coefficient buffer for
// a file of several scans, twice the thumbnail (4 bytes a pixel) and 20 MB for the program itself.
std::uint64_t SingleFileMemoryBound(const PhotoRecipe& photo, std::uint64_t fileBytes, int thumbnailWidth,
                                    int thumbnailHeight);
