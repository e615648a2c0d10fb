#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "codec/ExifOrientation.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    int tag;
    int type;
    std::uint32_t count;
    int value;
};

void Put(Bytes& out, std::uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A TIFF block with IFD0 at ifdOffset holding the entries, written byte by byte in the given order.
Bytes TiffBlock(bool bigEndian, const std::vector<Entry>& entries, std::uint32_t ifdOffset = 8)
{
    Bytes tiff = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    Put(tiff, 42, 2, bigEndian);
    Put(tiff, ifdOffset, 4, bigEndian);
    Put(tiff, static_cast<std::uint32_t>(entries.size()), 2, bigEndian);
    for (const Entry& e : entries) {
        Put(tiff, std::uint32_t(e.tag), 2, bigEndian);
        Put(tiff, std::uint32_t(e.type), 2, bigEndian);
        Put(tiff, e.count, 4, bigEndian);
        Put(tiff, std::uint32_t(e.value), 2, bigEndian);
        Put(tiff, 0, 2, bigEndian);
    }
    Put(tiff, 0, 4, bigEndian);
    return tiff;
}

Bytes App1(const Bytes& payload, const std::string& head = std::string("Exif\0\0", 6))
{
    Bytes segment(4 + head.size() + payload.size());
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    std::copy(head.begin(), head.end(), segment.begin() + 4);
    std::copy(payload.begin(), payload.end(), segment.begin() + 4 + long(head.size()));
    edits::PutBigEndian16(segment, 2, static_cast<int>(segment.size() - 2));
    return segment;
}

// Orientation among other IFD0 tags, as cameras write it (width and height first).
Bytes CameraTiff(bool bigEndian, int orientation)
{
    return TiffBlock(bigEndian, {{0x0100, 3, 1, 4000}, {0x0101, 3, 1, 3000}, {0x0112, 3, 1, orientation}});
}

Bytes Photo()
{
    return fixtures::MakeJpeg(fixtures::Recipe(16, 8));
}

int Read(const Bytes& file)
{
    return ReadExifOrientation(file.data(), file.size());
}

Bytes WithSegment(const Bytes& segment)
{
    return edits::InsertAt(Photo(), 2, segment);
}

TEST(ExifOrientation, EveryValueInBothByteOrders)
{
    for (const bool bigEndian : {false, true})
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(std::string(bigEndian ? "MM " : "II ") + std::to_string(value));
            EXPECT_EQ(Read(WithSegment(App1(CameraTiff(bigEndian, value)))), value);
        }
    // The fixtures' own EXIF segment, written independently of this test's.
    EXPECT_EQ(Read(WithSegment(edits::ExifOrientation(6))), 6);
}

TEST(ExifOrientation, FoundAfterOtherSegments)
{
    // After JFIF's APP0 (MakeJpeg writes it first) and an XMP APP1, which is no EXIF.
    Bytes file = Photo();
    const edits::Marker app0 = edits::Find(file, 0xE0);
    file = edits::InsertAt(file, app0.offset + app0.length, App1(CameraTiff(true, 8)));
    file = edits::InsertAt(file, app0.offset + app0.length,
                           App1(Bytes(40, 'x'), std::string("http://ns.adobe.com/xap/1.0/\0", 29)));
    EXPECT_EQ(Read(file), 8);
}

struct UprightCase {
    const char* label;
    Bytes file;
};

TEST(ExifOrientation, MissingMalformedOrOutOfRangeMeansUpright)
{
    const Bytes tiff6 = CameraTiff(false, 6);
    Bytes badMagic = tiff6;
    badMagic[2] = 43;
    Bytes wrongOrder = tiff6;
    wrongOrder[0] = 'I';
    wrongOrder[1] = 'M';
    Bytes declaredTooLong = App1(tiff6);
    edits::PutBigEndian16(declaredTooLong, 2, 4000);
    // IFD0 declares three entries, but its segment ends after the first; a comment segment right behind holds
    // what would be the third, an orientation of 6.
    Bytes shortIfd = TiffBlock(false, {{0x0100, 3, 1, 6}});
    shortIfd.resize(shortIfd.size() - 4);
    shortIfd[8] = 3;
    Bytes comment = {0xFF, 0xFE, 0, 22, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0};
    Bytes beyond = App1(shortIfd);
    beyond.insert(beyond.end(), comment.begin(), comment.end());
    const Bytes photo = Photo();
    const UprightCase cases[] = {
        {"entries beyond the segment", WithSegment(beyond)},
        {"no EXIF", photo},
        {"value 0", WithSegment(App1(CameraTiff(false, 0)))},
        {"value 9", WithSegment(App1(CameraTiff(true, 9)))},
        {"value 0x0600", WithSegment(App1(CameraTiff(false, 0x0600)))},
        {"type LONG", WithSegment(App1(TiffBlock(false, {{0x0112, 4, 1, 6}})))},
        {"count 0", WithSegment(App1(TiffBlock(true, {{0x0112, 3, 0, 6}})))},
        // Of more than one SHORT the value field holds the offset of the values, here 6 (II) and 0x00060000 (MM),
        // whose first two bytes read 6 in either order.
        {"count 2", WithSegment(App1(TiffBlock(false, {{0x0112, 3, 2, 6}})))},
        {"count 1000, II", WithSegment(App1(TiffBlock(false, {{0x0112, 3, 1000, 6}})))},
        {"count 1000, MM", WithSegment(App1(TiffBlock(true, {{0x0112, 3, 1000, 6}})))},
        {"count 2^32 - 1", WithSegment(App1(TiffBlock(true, {{0x0112, 3, 0xFFFFFFFFu, 6}})))},
        {"no orientation tag", WithSegment(App1(TiffBlock(false, {{0x0100, 3, 1, 6}})))},
        {"TIFF magic not 42", WithSegment(App1(badMagic))},
        {"byte order IM", WithSegment(App1(wrongOrder))},
        {"IFD beyond the segment", WithSegment(App1(TiffBlock(false, {{0x0112, 3, 1, 6}}, 4000)))},
        {"IFD offset near 2^32", WithSegment(App1(TiffBlock(true, {{0x0112, 3, 1, 6}}, 0xFFFFFFF8u)))},
        {"not Exif\\0\\0", WithSegment(App1(tiff6, std::string("Exif\0x", 6)))},
        {"segment longer than the file", edits::InsertAt(Bytes{0xFF, 0xD8}, 2, declaredTooLong)},
        {"EXIF after the scan",
         edits::InsertAt(photo, edits::Find(photo, 0xDA).offset + edits::Find(photo, 0xDA).length, App1(tiff6))},
        {"no JPEG", App1(tiff6)},
        {"empty", Bytes{}},
    };
    for (const UprightCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Read(c.file), 1);
    }
}

// Cut anywhere: the reader stays inside the bytes (the copy is exactly as long, so the sanitizer build sees any
// read beyond) and finds the value only once the whole entry is there.
TEST(ExifOrientation, CutAnywhere)
{
    for (const bool bigEndian : {false, true}) {
        const Bytes segment = App1(CameraTiff(bigEndian, 5));
        Bytes whole = {0xFF, 0xD8};
        whole.insert(whole.end(), segment.begin(), segment.end());
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            const Bytes head(whole.begin(), whole.begin() + long(cut));
            SCOPED_TRACE(cut);
            EXPECT_EQ(Read(head), cut == whole.size() ? 5 : 1);
        }
    }
}

}  // namespace
