#pragma once

#include <cstdint>
#include <vector>

#include "codec/Metadata.h"

class TBitmap;

// Encodes the bitmap as an AVIF file in memory: AV1 through libaom, 8-bit YUV 4:2:0 (BT.601, full range), at the
// given quality (0 to 100) mapped to AV1's quantizer as libavif documents it, quantizer = ((100 - quality) * 63 +
// 50) / 100; at the speed vipsthumbnail's AVIF default runs libaom at (cpu-used 5). A non-empty iccProfile goes
// whole into the file's 'colr' box of type 'prof', the metadata's EXIF and XMP into the file's Exif and XMP (mime)
// items through libavif (AVIF has no place for IPTC).
// Raises EInvalidGraphic "AVIF error" with libavif's reason when it refuses, EOutOfMemory when libavif runs out
// of memory, EMemoryStreamError when the output cannot be held, and as RgbPixels for a bitmap without pixels.
std::vector<std::uint8_t> EncodeAvif(const TBitmap& bitmap, int quality, const std::vector<std::uint8_t>& iccProfile,
                                     const TMetadata& metadata = {});

// The AV1 quantizer (0 best to 63 worst) that libavif's quality means: the formula libavif 1.x documents for its
// quality field, which libavif 0.11 does not have yet.
int AvifQuantizerOfQuality(int quality);
