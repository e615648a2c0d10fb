#pragma once

#include "engine/TJPEGImage.h"

// JPEG pictures known to the picture-format registry while this object lives: the class "TJPEGImage" under
// "jpeg" and "jpg", so that a stored picture of that kind (the window's splash picture) can be read. Pictures
// the registry makes take the pixel format given, the one that suits the display.
class TJpegSupport {
public:
    explicit TJpegSupport(TJPEGPixelFormat pixelFormat);
    ~TJpegSupport();

    TJpegSupport(const TJpegSupport&) = delete;
    TJpegSupport& operator=(const TJpegSupport&) = delete;

    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }

private:
    TJPEGPixelFormat pixelFormat_;
};

// The pixel format that suits a display of that many bits per pixel: a display of 256 colours or fewer shows
// paletted pictures best, so pictures decode to 8 bits there.
TJPEGPixelFormat JpegPixelFormatForDepth(int bitsPerPixel);
