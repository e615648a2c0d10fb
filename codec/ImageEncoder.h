#pragma once

#include <cstdint>
#include <vector>

#include "codec/ImageFormat.h"

class TBitmap;

// How a thumbnail is written, whatever its format.
struct TEncoding {
    TImageFormat format = TImageFormat::Jpeg;
    // The encoder's quality, 1 to 100: libjpeg's with baseline tables, WebP's and AVIF's own; PNG has none.
    int quality = 90;
    // JPEG: libjpeg's simple progression, and colour at full resolution (4:4:4) instead of 4:2:0.
    bool progressive = false;
    bool fullChroma = false;
    // Written whole in the format's own place for it when not empty.
    std::vector<std::uint8_t> iccProfile;
};

// The bitmap as a file of the encoding's format, in memory: the one place that picks the encoder. Raises what
// that encoder raises.
std::vector<std::uint8_t> EncodeImage(const TBitmap& bitmap, const TEncoding& encoding);
