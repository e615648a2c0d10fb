#pragma once

#include <cstdint>

#include "codec/JpegPixelFormat.h"

// tolvaner-thumb's default limit on the pixels of a picture: 16383 x 16383, larger than any camera's photograph.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t(16383) * 16383;

// Everything a front end decides about the thumbnails it asks the engine for, passed with each request: the
// engine keeps no setting of its own between requests. The defaults are the window's, which never changes them
// except for the size and the pixel format.
struct ThumbnailSettings {
    // The longer side in pixels (the window's size box, tolvaner-thumb's --size).
    int size = 640;
    // How pictures decode: the window passes what suits its display; without a display it is 24-bit, as on every
    // display of more than 8 bits per pixel.
    TJPEGPixelFormat pixelFormat = TJPEGPixelFormat::jf24Bit;
    // Pictures of more pixels than this (width x height from the header) fail before they are decoded; 0, as in
    // the window, sets no limit.
    std::uint64_t maxPixels = 0;
    // Off (--no-enlarge): a photograph whose longer side is at most size keeps its own size.
    bool enlarge = true;
    // libjpeg's quality, 1 to 100, with baseline tables.
    int quality = 90;
    // The source's ICC profile goes into the thumbnail when it describes RGB (--keep-profile).
    bool keepProfile = false;
    // Shown as viewers show the photograph: sized and turned by its EXIF orientation (tolvaner-thumb -a).
    bool autoOrient = false;
    // Each thumbnail pixel blends the area of the photograph it covers (tolvaner-thumb --smooth) instead of
    // taking one source pixel as the window does.
    bool smooth = false;
};
