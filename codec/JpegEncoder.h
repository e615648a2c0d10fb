#pragma once

#include <cstdint>
#include <vector>

class TBitmap;

// Encodes the bitmap as a JFIF file in memory: libjpeg's defaults (YCbCr 2x2/1x1/1x1, standard Huffman tables),
// the floating-point DCT, the given quality with baseline tables, and libjpeg's simple progression when asked;
// a non-empty iccProfile is written whole in APP2 segments, split as libjpeg splits it; with fullChroma the colour
// is kept at full resolution (4:4:4) instead of libjpeg's default 4:2:0.
// Raises EJPEG for libjpeg's errors ("JPEG error #40" for a side over 65500), EMemoryStreamError when the
// output cannot grow, EInvalidGraphic for a bitmap without pixels, and EOutOfResources when a bitmap still owed
// its white cannot make its pixels (before libjpeg is started).
std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, bool progressive,
                                     const std::vector<std::uint8_t>& iccProfile = {}, bool fullChroma = false);
