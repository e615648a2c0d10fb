#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codec/ImageFormat.h"
#include "codec/Metadata.h"

class TBitmap;

// How a thumbnail is written, whatever its format.
struct TEncoding {
    TImageFormat format = TImageFormat::Jpeg;
    // The encoder's quality, 1 to 100: libjpeg's with baseline tables, WebP's and AVIF's own; PNG has none.
    int quality = 90;
    // JPEG: libjpeg's simple progression, and colour at full resolution (4:4:4) instead of 4:2:0.
    bool progressive = false;
    bool fullChroma = false;
    // Written whole in the format's own place for it when not empty.
    std::vector<std::uint8_t> iccProfile;
    // Written in the format's own places when not empty: by exiv2 into a JPEG or PNG file once it is encoded, by
    // libwebpmux and libavif as a WebP or AVIF file is made (EXIF and XMP only: neither has a place for IPTC).
    TMetadata metadata;
    // PNG only: tEXt chunks, key and Latin-1 text, in this order before the pixels. Refused for other formats,
    // which have no such place.
    std::vector<std::pair<std::string, std::string>> text;
    // PNG only: zlib's fastest level, for files made in numbers and read soon (the desktop's thumbnails).
    bool fastPng = false;
};

// The bitmap as a file of the encoding's format, in memory: the one place that picks the encoder. Raises what
// that encoder raises, EMetadataError when exiv2 cannot write the metadata, and EInvalidGraphic when text is asked
// of a format other than PNG.
std::vector<std::uint8_t> EncodeImage(const TBitmap& bitmap, const TEncoding& encoding);
