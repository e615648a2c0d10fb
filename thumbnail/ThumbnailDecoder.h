#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Types.h"

class ColourTransform;
class JpegDecompressor;
class TBitmap;
class TMemoryShare;

// Decodes a whole JPEG file held in memory onto rect of target, a bitmap in the display's format, in one pass:
// the rows come from libjpeg and go through StretchCopy's column and row mapping straight into the target, so
// that no full-size bitmap is ever made. The pixels, the errors and the step that raises them are those of
// DecodeJpegToBitmap (24-bit pixel format) followed by StretchCopy: on any error the target is left as it was.
//
// Rows no target row takes are passed over without being made, except in grey pictures, whose dithering carries
// each row's error into the next. The memory this pass takes (libjpeg's buffers and rows, never a full-size
// bitmap) is drawn on share; a picture whose pass cannot fit is refused (EOutOfResources). The warnings libjpeg
// gave on the way (damaged data it decoded anyway) go into warnings, when given.
void DecodeJpegOnto(JpegDecompressor& decompressor, TBitmap& target, const TRect& rect, TMemoryShare& share,
                    std::vector<std::string>* warnings = nullptr);

// A bitmap and the rectangle of it a picture is drawn onto.
struct TDrawTarget {
    TBitmap* bitmap;
    TRect rect;
};

// The same onto several targets from one decoding: every row any target takes is read once and sampled into
// each target that takes it. Each target gets the pixels a pass onto it alone would give. With colour, the
// samples of the colours it takes (RGB, or the inks instead of their plain conversion) go through it to sRGB as
// they are taken; grey never does.
void DecodeJpegOnto(JpegDecompressor& decompressor, const std::vector<TDrawTarget>& targets, TMemoryShare& share,
                    std::vector<std::string>* warnings = nullptr, const ColourTransform* colour = nullptr);

// The same for work of its own: the file's header is read here and the pass's memory reserved alone, waiting
// while other threads' reservations leave no room for it.
void DecodeJpegOnto(const std::uint8_t* data, std::size_t size, TBitmap& target, const TRect& rect,
                    std::vector<std::string>* warnings = nullptr);
