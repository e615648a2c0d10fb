#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Photographs with previews of their own, put together byte by byte so that every offset is known to the test:
// EXIF's thumbnail in IFD1 and the images of a Multi-Picture index.
namespace previews {

using Bytes = std::vector<std::uint8_t>;

// A JPEG of width x height in one colour, or, with right set, its left half in left and its right half in right.
Bytes FlatJpeg(int width, int height, const std::uint8_t (&left)[3], const std::uint8_t (*right)[3] = nullptr,
               bool progressive = false);

// An EXIF segment (APP1, from its marker) of this byte order: IFD0 at 8 holds an orientation tag when orientation
// is 1 to 8 (none otherwise) and links to IFD1, which holds JPEGInterchangeFormat and JPEGInterchangeFormatLength
// (LONGs) and the thumbnail right after itself; offset and length replace what those tags say. IFD1 and the thumbnail
// are left out when thumbnail is empty.
struct ExifThumbnail {
    bool bigEndian = false;
    int orientation = 0;
    Bytes thumbnail;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> length;
};
Bytes ExifSegment(const ExifThumbnail& exif);
// Where the thumbnail starts in the TIFF block (from its "II" or "MM") of ExifSegment, whatever the byte order: the
// header's 8 bytes, IFD0 (2 + 12 a tag + 4), IFD1's 2 + 2 x 12 + 4 bytes.
std::size_t ExifThumbnailAt(const ExifThumbnail& exif);

// One image of a Multi-Picture index after the photograph: its attribute (MP type code and flags), its bytes, and
// what the index says of its size and offset (from the MP header) when not the truth.
struct MpImage {
    MpImage(std::uint32_t attribute, Bytes bytes, std::optional<std::uint32_t> size = std::nullopt,
            std::optional<std::uint32_t> offset = std::nullopt)
        : attribute(attribute), bytes(std::move(bytes)), size(size), offset(offset)
    {
    }
    std::uint32_t attribute;
    Bytes bytes;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> offset;
};
// The photograph with an APP2 "MPF" segment right after its SOI, whose MP header therefore starts at byte 10 of the
// file, indexing itself (a baseline primary image at offset 0) and images, which follow it in this order.
Bytes WithMultiPicture(const Bytes& photograph, const std::vector<MpImage>& images, bool bigEndian = false);
constexpr std::size_t kMpHeaderAt = 10;

// bytes with segment inserted right after the SOI marker.
Bytes AfterSoi(const Bytes& bytes, const Bytes& segment);

}  // namespace previews
