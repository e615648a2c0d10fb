#include "PreviewFixtures.h"

#include <cstring>

#include "JpegFixtures.h"

namespace previews {

namespace {

// Appends value in bytes bytes of the byte order.
void Put(Bytes& out, std::uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(std::uint8_t(value >> shift));
    }
}

void PutEntry(Bytes& out, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value,
              bool bigEndian)
{
    Put(out, tag, 2, bigEndian);
    Put(out, type, 2, bigEndian);
    Put(out, count, 4, bigEndian);
    if (type == 3) {  // a SHORT sits in the first two bytes of the field
        Put(out, value, 2, bigEndian);
        Put(out, 0, 2, bigEndian);
    } else {
        Put(out, value, 4, bigEndian);
    }
}

void PutTiffHeader(Bytes& out, bool bigEndian)
{
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    Put(out, 42, 2, bigEndian);
    Put(out, 8, 4, bigEndian);
}

Bytes Segment(std::uint8_t marker, const Bytes& body)
{
    Bytes out;
    out.push_back(0xFF);
    out.push_back(marker);
    Put(out, std::uint32_t(body.size() + 2), 2, true);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

Bytes FlatJpeg(int width, int height, const std::uint8_t (&left)[3], const std::uint8_t (*right)[3], bool progressive)
{
    fixtures::JpegRecipe recipe =
        fixtures::Recipe(width, height, fixtures::Colour::YCbCr,
                         progressive ? fixtures::Coding::Progressive : fixtures::Coding::Baseline);
    const std::uint8_t* l = left;
    const std::uint8_t* r = right ? *right : left;
    recipe.pixel = [l, r, width](int x, int, std::uint8_t* samples) { std::memcpy(samples, x < width / 2 ? l : r, 3); };
    return fixtures::MakeJpeg(recipe);
}

std::size_t ExifThumbnailAt(const ExifThumbnail& exif)
{
    const std::size_t ifd0Tags = exif.orientation >= 1 && exif.orientation <= 8 ? 1 : 0;
    return 8 + 2 + 12 * ifd0Tags + 4 + 2 + 2 * 12 + 4;
}

Bytes ExifSegment(const ExifThumbnail& exif)
{
    const bool be = exif.bigEndian;
    const bool oriented = exif.orientation >= 1 && exif.orientation <= 8;
    static const char kExif[] = "Exif\0";
    Bytes body(kExif, kExif + 6);
    Bytes tiff;
    PutTiffHeader(tiff, be);
    const std::size_t ifd1 = 8 + 2 + 12 * (oriented ? 1 : 0) + 4;
    Put(tiff, oriented ? 1 : 0, 2, be);
    if (oriented)
        PutEntry(tiff, 0x0112, 3, 1, std::uint32_t(exif.orientation), be);
    Put(tiff, exif.thumbnail.empty() ? 0 : std::uint32_t(ifd1), 4, be);
    if (!exif.thumbnail.empty()) {
        const std::size_t at = ExifThumbnailAt(exif);
        Put(tiff, 2, 2, be);
        PutEntry(tiff, 0x0201, 4, 1, exif.offset.value_or(std::uint32_t(at)), be);
        PutEntry(tiff, 0x0202, 4, 1, exif.length.value_or(std::uint32_t(exif.thumbnail.size())), be);
        Put(tiff, 0, 4, be);
        tiff.insert(tiff.end(), exif.thumbnail.begin(), exif.thumbnail.end());
    }
    body.insert(body.end(), tiff.begin(), tiff.end());
    return Segment(0xE1, body);
}

Bytes AfterSoi(const Bytes& bytes, const Bytes& segment)
{
    Bytes out = bytes;
    out.insert(out.begin() + 2, segment.begin(), segment.end());
    return out;
}

Bytes WithMultiPicture(const Bytes& photograph, const std::vector<MpImage>& images, bool bigEndian)
{
    const bool be = bigEndian;
    const std::uint32_t count = std::uint32_t(images.size() + 1);
    // "MPF\0", the header, the index IFD of one tag (2 + 12 + 4 bytes), then the entries.
    const std::size_t segmentBytes = 4 + 4 + 8 + 18 + 16 * count;
    const std::uint32_t primary = std::uint32_t(photograph.size() + segmentBytes);
    static const char kMpf[] = "MPF";
    Bytes body(kMpf, kMpf + 4);
    PutTiffHeader(body, be);
    Put(body, 1, 2, be);
    PutEntry(body, 0xB002, 7, 16 * count, 26, be);
    Put(body, 0, 4, be);
    // The photograph: representative, baseline MP primary image.
    Put(body, 0x20030000, 4, be);
    Put(body, primary, 4, be);
    Put(body, 0, 4, be);
    Put(body, 0, 4, be);
    std::uint32_t at = primary;
    for (const MpImage& image : images) {
        Put(body, image.attribute, 4, be);
        Put(body, image.size.value_or(std::uint32_t(image.bytes.size())), 4, be);
        Put(body, image.offset.value_or(std::uint32_t(at - kMpHeaderAt)), 4, be);
        Put(body, 0, 4, be);
        at += std::uint32_t(image.bytes.size());
    }
    Bytes out = AfterSoi(photograph, Segment(0xE2, body));
    for (const MpImage& image : images)
        out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    return out;
}

}  // namespace previews
