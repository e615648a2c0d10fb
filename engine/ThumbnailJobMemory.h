#pragma once

#include <cstdint>

#include "thumbnail/ThumbnailSize.h"

class TJPEGImage;
struct ThumbnailSettings;

// All the memory making one thumbnail of a loaded picture will hold, piece by piece as the steps hold it, for the
// path the settings choose: the file's bytes; the decoding (libjpeg's buffers and rows, one pass or smooth, and for
// an 8-bit display the full-size bitmap); the thumbnail bitmap; its copy turned by the EXIF orientation; and the
// saving (the 24-bit copy the encoder reads and its output buffer, and for a thumbnail saved progressive libjpeg's
// whole-picture coefficients).
struct ThumbnailJobMemory {
    TThumbnailSize stored;  // the thumbnail's sides as decoded, before it is turned
    std::uint64_t file = 0;
    std::uint64_t decoding = 0;
    std::uint64_t thumbnail = 0;
    std::uint64_t turned = 0;
    std::uint64_t saving = 0;

    std::uint64_t Total() const { return file + decoding + thumbnail + turned + saving; }
};

// The pieces for the loaded picture shown with this EXIF orientation (1 without autoOrient), read from the header
// it has read once, which stays ready for the decoding. Raises what sizing the thumbnail raises, EOutOfResources
// when the thumbnail bitmap alone cannot be had (as sizing it would, before anything is decoded), then the
// decoding's refusals of what a path of the settings cannot show.
ThumbnailJobMemory ThumbnailJobBytes(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation);

// The bytes of a display bitmap (32 bits a pixel) of size.
std::uint64_t DisplayBitmapBytes(const TThumbnailSize& size);
