#include "codec/ExifOrientation.h"

#include "codec/JpegSegments.h"
#include "codec/TiffBlock.h"

namespace {

constexpr int kUpright = 1;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

int OrientationInTiff(const std::uint8_t* data, std::size_t size)
{
    TiffBlock tiff{data, size, false};
    std::size_t ifd = 0;
    if (!tiff.ReadHeader(ifd))
        return kUpright;
    if (!tiff.Has(ifd, 2))
        return kUpright;
    const std::size_t entries = tiff.Read(ifd, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (!tiff.Has(entry, 12))
            return kUpright;
        if (tiff.Read(entry, 2) != kOrientationTag)
            continue;
        // Exactly one SHORT, held in the first two bytes of the value field. Of any other count the field holds
        // an offset to the values, not a value: the tag is damaged.
        if (tiff.Read(entry + 2, 2) != kShortType || tiff.Read(entry + 4, 4) != 1)
            return kUpright;
        const std::uint32_t value = tiff.Read(entry + 8, 2);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : kUpright;
    }
    return kUpright;
}

}  // namespace

int ReadExifOrientation(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // EXIF comes right after SOI in practice, but any order is read.
    for (const TJpegSegment& segment : JpegHeaderSegments(data, size))
        if (IsJpegSegment(segment, 0xE1, kExif, sizeof kExif))
            return OrientationInTiff(segment.data + 6, segment.size - 6);
    return kUpright;
}
