#pragma once

#include <cstdint>

#include "codec/JpegCodings.h"

class TJPEGImage;

// All the memory making a thumbnail of the loaded picture for target size n will hold at its peak: the file's
// bytes, the decoding (the bitmap and libjpeg's buffers), the thumbnail bitmap, its 24-bit copy, and the encoder's
// output buffer and, for a thumbnail saved progressive, libjpeg's whole-picture coefficients. Raises what the
// thumbnail's size and the picture's headers raise, as making it would, and the refusals of what a decoding of
// those codings cannot show.
std::uint64_t ThumbnailJobBytes(const TJPEGImage& picture, int n, JpegCodings codings);
