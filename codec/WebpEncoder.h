#pragma once

#include <cstdint>
#include <vector>

#include "codec/Metadata.h"

class TBitmap;

// Encodes the bitmap as a lossy WebP file in memory at the given quality (0 to 100, libwebp's own scale), with
// the settings vipsthumbnail uses for WebP by default: libwebp's default preset and method 4, 4:2:0 without
// sharp YUV. A non-empty iccProfile goes whole into the file's ICCP chunk, the metadata's EXIF and XMP into its
// EXIF and XMP chunks (WebP has no place for IPTC).
// Raises EInvalidGraphic "A thumbnail of W x H pixels is too large for WebP, at most 16383 pixels a side" for a
// longer side, EInvalidGraphic "WebP error" with libwebp's reason for its other refusals, EOutOfMemory when
// libwebp runs out of memory, EMemoryStreamError when the output cannot grow, and as RgbPixels for a bitmap
// without pixels.
std::vector<std::uint8_t> EncodeWebp(const TBitmap& bitmap, int quality, const std::vector<std::uint8_t>& iccProfile,
                                     const TMetadata& metadata = {});
