#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "codec/ImageFormat.h"

// A photograph's metadata as the formats store it, read and written by exiv2: each part in the bytes it has in
// a file, so that the same value goes into any format.
struct TMetadata {
    // EXIF: a TIFF structure (byte order mark, IFD0, its sub-IFDs), as it follows "Exif\0\0" in a JPEG's APP1
    // and as WebP's EXIF chunk and AVIF's Exif item hold it.
    std::vector<std::uint8_t> exif;
    // The XMP packet, as RDF/XML.
    std::string xmp;
    // IPTC IIM datasets (the Photoshop resource's record).
    std::vector<std::uint8_t> iptc;

    bool Empty() const { return exif.empty() && xmp.empty() && iptc.empty(); }
    std::size_t Bytes() const { return exif.size() + xmp.size() + iptc.size(); }
};

// exiv2 cannot read or write metadata; the detail carries its words.
class EMetadataError : public Exception {
public:
    using Exception::Exception;
};

// The metadata of a JPEG file held in memory: EXIF from the first APP1 that starts with "Exif\0\0", XMP from the
// first APP1 of Adobe's XMP namespace, IPTC from the Photoshop resources of the APP13 segments. Each part that
// exiv2 cannot read is left out, and a line saying so is added to unread. Reads only within the size bytes and
// raises nothing: what exiv2 raises, whatever the bytes, is caught.
TMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size, std::vector<std::string>& unread);

// The bytes of the segments that ReadJpegMetadata hands to exiv2, which bound what it parses.
std::size_t JpegMetadataBytes(const std::uint8_t* data, std::size_t size);

// What changes in metadata copied to another picture.
struct TMetadataChanges {
    // EXIF's second image (IFD1, the embedded preview) and XMP's xmp:Thumbnails.
    bool dropPreview = false;
    // EXIF's GPS IFD with its pointer, and every XMP property named GPS... (exif:GPSLatitude, ...).
    bool dropGps = false;
    // When 1 to 8: the orientation in EXIF's IFD0 and XMP's tiff:Orientation, where there is one.
    int orientation = 0;
    // When both are above 0: EXIF's PixelXDimension and PixelYDimension, and where there are, IFD0's ImageWidth
    // and ImageLength and XMP's exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth, tiff:ImageLength.
    int width = 0;
    int height = 0;
};

// The metadata with the changes made by exiv2; IPTC stays as it is. Raises EMetadataError when exiv2 cannot read
// or write a part.
TMetadata ChangedMetadata(const TMetadata& metadata, const TMetadataChanges& changes);

// An encoded JPEG or PNG file with the metadata written into it by exiv2, in the format's own place (JPEG: APP1
// segments for EXIF and XMP, APP13 for IPTC; PNG: exiv2's text chunks, "Raw profile type exif" and "iptc" and
// XMP's iTXt), keeping the file's ICC profile. WebP and AVIF files take their metadata as they are encoded. Raises
// EMetadataError when exiv2 cannot write it.
std::vector<std::uint8_t> WithMetadata(const std::vector<std::uint8_t>& encoded, TImageFormat format,
                                       const TMetadata& metadata);
