#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TBitmap;

// Encodes the bitmap as an 8-bit RGB PNG file in memory, with libpng's default compression and filters. A
// non-empty iccProfile goes whole into the file's iCCP chunk; one that libpng finds damaged (its header or tag
// table does not hold together) is left out, as a damaged profile is left out when a photograph is read. Each of
// text is an uncompressed tEXt chunk (key, then Latin-1 text) before the pixels, where readers find them without
// reading the rest. With fastest, zlib compresses at its fastest level instead of libpng's default: a somewhat
// larger file, made in a fraction of the time.
// Raises EInvalidGraphic "PNG error" with libpng's words for its errors, EOutOfMemory when libpng runs out of
// memory, EMemoryStreamError when the output cannot grow, and as RgbPixels for a bitmap without pixels.
std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap, const std::vector<std::uint8_t>& iccProfile = {},
                                    const std::vector<std::pair<std::string, std::string>>& text = {},
                                    bool fastest = false);
