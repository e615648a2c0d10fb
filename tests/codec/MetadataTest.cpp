/*
 * Checks reading metadata from a JPEG and writing it into thumbnails. A fixture photograph
 * carrying EXIF, XMP, IPTC, GPS and an orientation is read with ReadJpegMetadata and passed
 * through EncodeImage or WithMetadata. The result is read back with metadata::ExivTags as a map of
 * tag keys to values. The tests follow each part into JPEG, PNG, WebP and AVIF and apply each
 * requested change. They also leave out a part exiv2 cannot parse while keeping the rest, keep an
 * ICC profile while metadata is inserted, and count the bytes in a JPEG's metadata segments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FormatReaders.h"
#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "MetadataFixtures.h"
#include "TestBitmaps.h"
#include "codec/ImageEncoder.h"
#include "codec/JpegEncoder.h"
#include "codec/Metadata.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tags = std::map<std::string, std::string>;

// A 120 x 80 photograph stored a quarter turn anticlockwise (orientation 6), with every kind of metadata.
Bytes Photograph()
{
    // The tests below expect these sides, 120 and 80, and orientation 6 to come back wherever
    // nothing changes them.
    return metadata::WithPhotoMetadata(fixtures::MakeJpeg(fixtures::Recipe(120, 80, fixtures::Colour::YCbCr)), 120, 80,
                                       6);
}

// Parts that cannot be read add a message to unread and are left out of the returned metadata.
TMetadata ReadAll(const Bytes& file, std::vector<std::string>& unread)
{
    return ReadJpegMetadata(file.data(), file.size(), unread);
}

// A small thumbnail file of the format with the metadata, as the program writes one.
Bytes Encoded(TImageFormat format, const TMetadata& metadata)
{
    // Every thumbnail is the same 40 x 30 pf24bit bitmap, so only the format and the metadata
    // differ between calls.
    TEncoding encoding;
    encoding.format = format;
    encoding.metadata = metadata;
    return EncodeImage(*MakeBitmap(TPixelFormat::pf24bit, 40, 30), encoding);
}

const char* Extension(TImageFormat format)
{
    // Jpeg breaks out of the switch to the shared return, so any value not listed also gets
    // ".jpg".
    switch (format) {
    case TImageFormat::Webp:
        return ".webp";
    case TImageFormat::Avif:
        return ".avif";
    case TImageFormat::Png:
        return ".png";
    case TImageFormat::Jpeg:
        break;
    }
    return ".jpg";
}

TEST(Metadata, ReadsEachPartAndWritesItIntoEachFormat)
{
    std::vector<std::string> unread;
    const TMetadata read = ReadAll(Photograph(), unread);
    EXPECT_TRUE(unread.empty()) << unread.front();
    ASSERT_FALSE(read.exif.empty());
    ASSERT_FALSE(read.xmp.empty());
    ASSERT_FALSE(read.iptc.empty());
    // EXIF as the TIFF structure after "Exif\0\0", what WebP and AVIF hold.
    EXPECT_TRUE((read.exif[0] == 'I' && read.exif[1] == 'I') || (read.exif[0] == 'M' && read.exif[1] == 'M'));

    const struct {
        TImageFormat format;
        // WebP and AVIF thumbnails are expected to carry no IPTC, while JPEG and PNG carry all
        // three parts.
        bool hasIptc;
    } kFormats[] = {{TImageFormat::Jpeg, true},
                    {TImageFormat::Png, true},
                    {TImageFormat::Webp, false},
                    {TImageFormat::Avif, false}};
    for (const auto& format : kFormats) {
        SCOPED_TRACE(Extension(format.format));
        const Tags tags = metadata::ExivTags(Encoded(format.format, read), Extension(format.format));
        // Checking with count first turns a missing tag into an empty string in the failure
        // message, where at() would throw.
        EXPECT_EQ(tags.count("Exif.Image.Copyright") ? tags.at("Exif.Image.Copyright") : "", metadata::kCopyright);
        EXPECT_EQ(tags.count("Xmp.dc.rights") ? tags.at("Xmp.dc.rights") : "", metadata::kXmpRights);
        EXPECT_EQ(tags.count("Iptc.Application2.Copyright") > 0, format.hasIptc);
        if (format.hasIptc) {
            EXPECT_EQ(tags.at("Iptc.Application2.Copyright"), metadata::kIptcCopyright);
        }
        // Unchanged, the photograph's own values travel.
        EXPECT_EQ(tags.count("Exif.Image.Orientation") ? tags.at("Exif.Image.Orientation") : "", "6");
        EXPECT_TRUE(metadata::HasGps(tags));
    }
}

TEST(Metadata, ChangesWhatIsAsked)
{
    std::vector<std::string> unread;
    const TMetadata read = ReadAll(Photograph(), unread);
    const struct Case {
        const char* name;
        // Change fields in order: drop the preview, drop GPS, new orientation, new width, new
        // height, where 0 keeps the photograph's value; the remaining columns are what the written
        // tags must then show.
        TMetadataChanges changes;
        bool preview;
        bool gps;
        const char* orientation;
        const char* width;
        const char* height;
    } kCases[] = {
        {"nothing", {}, true, true, "6", "120", "80"},
        {"preview", {true, false, 0, 0, 0}, false, true, "6", "120", "80"},
        {"gps", {false, true, 0, 0, 0}, true, false, "6", "120", "80"},
        {"orientation", {false, false, 1, 0, 0}, true, true, "1", "120", "80"},
        {"sides", {false, false, 0, 33, 44}, true, true, "6", "33", "44"},
        {"all", {true, true, 1, 33, 44}, false, false, "1", "33", "44"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TMetadata changed = ChangedMetadata(read, c.changes);
        // Not const, so operator[] can be used below: a missing key then reads as an empty string
        // and fails its comparison.
        Tags tags = metadata::ExivTags(Encoded(TImageFormat::Jpeg, changed), ".jpg");
        EXPECT_EQ(metadata::HasKeyStarting(tags, "Exif.Thumbnail."), c.preview);
        EXPECT_EQ(metadata::HasKeyStarting(tags, "Xmp.xmp.Thumbnails"), c.preview);
        EXPECT_EQ(metadata::HasGps(tags), c.gps);
        EXPECT_EQ(metadata::HasKeyStarting(tags, "Exif.GPSInfo."), c.gps);
        EXPECT_EQ(metadata::HasKeyStarting(tags, "Xmp.exif.GPS"), c.gps);
        EXPECT_EQ(tags.count("Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:GPSLatitude") > 0, c.gps);
        EXPECT_EQ(tags["Exif.Image.Orientation"], c.orientation);
        EXPECT_EQ(tags["Xmp.tiff.Orientation"], c.orientation);
        EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], c.width);
        EXPECT_EQ(tags["Exif.Photo.PixelYDimension"], c.height);
        EXPECT_EQ(tags["Xmp.exif.PixelXDimension"], c.width);
        // What is not GPS stays: the copyright, the place's city.
        EXPECT_EQ(tags["Exif.Image.Copyright"], metadata::kCopyright);
        EXPECT_EQ(tags["Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:City"], "Oslo");
        EXPECT_EQ(tags["Iptc.Application2.Copyright"], metadata::kIptcCopyright);
    }
}

// An APP segment of the marker and identifier with the given bytes, put right after SOI.
Bytes WithSegment(const Bytes& file, std::uint8_t marker, const std::string& identifier, const Bytes& body)
{
    // The length field counts its own two bytes, the identifier and the body, but not the marker:
    // "Exif" and a 1000-byte body give 1006, written big-endian as 0x03 0xEE.
    const std::size_t length = 2 + identifier.size() + body.size();
    std::string segment = {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)};
    segment += identifier;
    segment.append(body.begin(), body.end());
    // Offset 2 is just after the two SOI bytes, so a later call's segment lands before an earlier
    // one's.
    return edits::InsertAt(file, 2, Bytes(segment.begin(), segment.end()));
}

TEST(Metadata, LeavesOutWhatExiv2CannotReadAndKeepsTheRest)
{
    const Bytes plain = fixtures::MakeJpeg(fixtures::Recipe(64, 48, fixtures::Colour::YCbCr));
    const Bytes goodXmp = [] {
        std::vector<std::string> unread;
        const TMetadata read = ReadAll(Photograph(), unread);
        return Bytes(read.xmp.begin(), read.xmp.end());
    }();
    // The (pointer, length) constructor keeps the embedded NUL bytes that converting a plain
    // literal would cut off.
    const std::string exifId("Exif\0\0", 6);
    const std::string xmpId("http://ns.adobe.com/xap/1.0/\0", 29);
    // Where a TIFF byte-order mark belongs, this starts with XX, so exiv2 cannot parse it; the XMP
    // below is malformed XML.
    const Bytes badTiff = {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0};
    const Bytes badXmp = {'<', 'x', ':', 'x', 'm', 'p', 'm', 'e', 't', 'a', ' ', '<', '<', '>'};

    // The EXIF segment is inserted last and so sits first, ahead of the valid XMP, which must
    // still be read.
    const Bytes damagedExif = WithSegment(WithSegment(plain, 0xE1, xmpId, goodXmp), 0xE1, exifId, badTiff);
    std::vector<std::string> unread;
    TMetadata read = ReadAll(damagedExif, unread);
    ASSERT_EQ(unread.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks the message's prefix.
    EXPECT_EQ(unread[0].rfind("exiv2 cannot read the EXIF metadata", 0), 0u) << unread[0];
    EXPECT_TRUE(read.exif.empty());
    EXPECT_EQ(read.xmp, std::string(goodXmp.begin(), goodXmp.end()));

    unread.clear();
    read = ReadAll(WithSegment(plain, 0xE1, xmpId, badXmp), unread);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].rfind("exiv2 cannot read the XMP metadata", 0), 0u) << unread[0];
    // With its only part unreadable, nothing is left and the whole metadata is empty.
    EXPECT_TRUE(read.Empty());

    // None at all is no fault.
    unread.clear();
    EXPECT_TRUE(ReadAll(plain, unread).Empty());
    EXPECT_TRUE(unread.empty());
}

TEST(Metadata, WritingKeepsTheFilesProfile)
{
    std::vector<std::string> unread;
    const TMetadata read = ReadAll(Photograph(), unread);
    const Bytes profile = TestIccProfile();
    TEncoding encoding;
    encoding.iccProfile = profile;
    const std::unique_ptr<TBitmap> bitmap = MakeBitmap(TPixelFormat::pf24bit, 40, 30);
    const Bytes jpeg = EncodeImage(*bitmap, encoding);
    // Metadata is inserted into a file that already holds the profile; joining the profile's
    // pieces back must give the original bytes.
    const Bytes written = WithMetadata(jpeg, TImageFormat::Jpeg, read);
    EXPECT_EQ(edits::JoinedIccProfile(written), profile);
    EXPECT_EQ(metadata::ExivTags(written, ".jpg")["Exif.Image.Copyright"], metadata::kCopyright);

    encoding.format = TImageFormat::Png;
    const Bytes png = EncodeImage(*bitmap, encoding);
    // iCCP is the PNG chunk type holding an ICC profile; it is searched for both before and after
    // the metadata is inserted.
    const char kIccp[] = "iCCP";
    ASSERT_NE(std::search(png.begin(), png.end(), kIccp, kIccp + 4), png.end());
    const Bytes pngWritten = WithMetadata(png, TImageFormat::Png, read);
    EXPECT_NE(std::search(pngWritten.begin(), pngWritten.end(), kIccp, kIccp + 4), pngWritten.end());
    EXPECT_EQ(metadata::ExivTags(pngWritten, ".png")["Exif.Image.Copyright"], metadata::kCopyright);
}

TEST(Metadata, CountsTheBytesExiv2Parses)
{
    const Bytes plain = fixtures::MakeJpeg(fixtures::Recipe(64, 48, fixtures::Colour::YCbCr));
    const Bytes body(1000, 'x');
    // Each call inserts at the front, so the file's order is APP2, APP13, APP1; these identifiers
    // carry no terminating NUL.
    const Bytes file = WithSegment(WithSegment(WithSegment(plain, 0xE1, "Exif", body), 0xED, "Photoshop", body), 0xE2,
                                   "ICC_PROFILE", body);
    // Two segments of identifier and body after their length fields; the profile's APP2 is libjpeg's part.
    EXPECT_EQ(JpegMetadataBytes(file.data(), file.size()), (4 + 1000) + (9 + 1000));
    // A file without such segments counts zero.
    EXPECT_EQ(JpegMetadataBytes(plain.data(), plain.size()), 0u);
}

}  // namespace
