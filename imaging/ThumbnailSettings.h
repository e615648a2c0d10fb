#pragma once

#include "imaging/TJPEGImage.h"

// Everything a front end decides about the thumbnails it asks the engine for, passed with each request: the
// engine keeps no setting of its own between requests.
struct ThumbnailSettings {
    // The longer side in pixels (the window's size box, tolvaner-thumb's --size).
    int size = 640;
    // How pictures decode: the window passes what suits its display; without a display it is 24-bit, as on every
    // display of more than 8 bits per pixel.
    TJPEGPixelFormat pixelFormat = TJPEGPixelFormat::jf24Bit;
    // Shown as viewers show the photograph: sized and turned by its EXIF orientation (tolvaner-thumb -a).
    bool autoOrient = false;
    // Each thumbnail pixel blends the area of the photograph it covers (tolvaner-thumb --smooth) instead of
    // taking one source pixel as the window does.
    bool smooth = false;
};
