#pragma once

#include <functional>

#include "codec/ImageFormat.h"
#include "codec/JpegPixelFormat.h"
#include "thumbnail/ThumbnailBox.h"

// Everything a front end decides about the thumbnails it asks the engine for, passed with each request: the
// engine keeps no setting of its own between requests. The defaults are the window's, which never changes them
// except for the size and the pixel format.
struct ThumbnailSettings {
    // The longer side in pixels (the window's size box, tolvaner-thumb's --size).
    int size = 640;
    // How pictures decode: the window passes what suits its display; without a display it is 24-bit, as on every
    // display of more than 8 bits per pixel.
    TJPEGPixelFormat pixelFormat = TJPEGPixelFormat::jf24Bit;
    // Called with the picture's sides from its header before anything is decoded or reserved for it; raises to
    // refuse the picture (tolvaner-thumb's --max-pixels). Empty, as in the window: every picture is made.
    std::function<void(int width, int height)> admit = nullptr;
    // Off (--no-enlarge): a photograph whose longer side is at most size keeps its own size.
    bool enlarge = true;
    // The kind of file written (tolvaner-thumb --format): the window's JPEG unless asked otherwise.
    TImageFormat format = TImageFormat::Jpeg;
    // PNG at zlib's fastest level rather than libpng's default: the desktop's thumbnails, made in numbers.
    bool fastPng = false;
    // The encoder's quality, 1 to 100: libjpeg's with baseline tables, or WebP's and AVIF's own; PNG has none.
    int quality = 90;
    // JPEG only: colour at full resolution (4:4:4, --subsampling 444) instead of the window's 4:2:0.
    bool fullChroma = false;
    // The source's ICC profile goes into the thumbnail when it describes RGB (--keep-profile).
    bool keepProfile = false;
    // The photograph's EXIF, XMP and IPTC go into the thumbnail (--keep-metadata), without the embedded preview,
    // with the thumbnail's pixel dimensions and, with autoOrient, orientation 1.
    bool keepMetadata = false;
    // Every GPS field is left out of the metadata kept (--strip-gps).
    bool stripGps = false;
    // Shown as viewers show the photograph: sized and turned by its EXIF orientation (tolvaner-thumb -a).
    bool autoOrient = false;
    // Each thumbnail pixel blends the area of the photograph it covers (tolvaner-thumb --smooth) instead of
    // taking one source pixel as the window does.
    bool smooth = false;
    // Colours through the photograph's ICC profile to sRGB (tolvaner-thumb --to-srgb): RGB photographs whose
    // profile is not sRGB, and CMYK ones, which smooth also converts so; no profile is written then.
    bool toSrgb = false;
    // How a thumbnail meets its box (tolvaner-thumb --crop): fitted inside it unless asked to fill it.
    TCrop crop = TCrop::None;
    // With smooth: when the photograph holds a preview of its own (EXIF's thumbnail, a Multi-Picture image) large
    // enough for every thumbnail and of its aspect ratio (ChooseEmbeddedPreview), the thumbnails are decoded from the
    // preview instead, at the same sides, turned and given the photograph's metadata and profile as they would be.
    // Off in the window and the plain command line, whose thumbnails always come from the photograph.
    bool embeddedPreview = false;
};
