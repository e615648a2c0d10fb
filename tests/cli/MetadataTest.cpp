#include <map>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "MetadataFixtures.h"
#include "ThumbFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tags = std::map<std::string, std::string>;

class KeptMetadata : public ThumbFixture {
protected:
    // A 300 x 200 photograph stored a quarter turn anticlockwise (orientation 6) with every kind of metadata.
    std::string Photograph(const std::string& name)
    {
        return File(name, metadata::WithPhotoMetadata(
                              fixtures::MakeJpeg(fixtures::Recipe(300, 200, fixtures::Colour::YCbCr)), 300, 200, 6));
    }
};

struct FormatCase {
    const char* format;
    const char* name;
    bool hasIptc;
};

const FormatCase kFormats[] = {
    {"jpeg", "p_thumb.JPG", true},
    {"webp", "p_thumb.webp", false},
    {"png", "p_thumb.png", true},
    {"avif", "p_thumb.avif", false},
};

// Each format with -a --strip-gps: no GPS in EXIF or XMP, the copyright kept, orientation 1 (the pixels are
// turned), the thumbnail's sides (100 x 150 as shown), no embedded preview.
TEST_F(KeptMetadata, EachFormatKeepsWhatIsAskedAutoOriented)
{
    const std::string photo = Photograph("p.jpg");
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.format);
        const ThumbRun run =
            Thumb({"-q", "-a", "--keep-metadata", "--strip-gps", "-s", "150", "--format", format.format, photo});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Tags tags = metadata::ExivTags(Path(format.name));
        EXPECT_FALSE(metadata::HasGps(tags));
        EXPECT_EQ(tags["Exif.Image.Copyright"], metadata::kCopyright);
        EXPECT_EQ(tags["Xmp.dc.rights"], metadata::kXmpRights);
        EXPECT_EQ(tags.count("Iptc.Application2.Copyright") > 0, format.hasIptc);
        EXPECT_EQ(tags["Exif.Image.Orientation"], "1");
        EXPECT_EQ(tags["Xmp.tiff.Orientation"], "1");
        EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "100");
        EXPECT_EQ(tags["Exif.Photo.PixelYDimension"], "150");
        EXPECT_EQ(tags["Xmp.exif.PixelXDimension"], "100");
        EXPECT_FALSE(metadata::HasKeyStarting(tags, "Exif.Thumbnail."));
        EXPECT_FALSE(metadata::HasKeyStarting(tags, "Xmp.xmp.Thumbnails"));
    }
}

// Without -a the orientation stays, so that viewers turn the thumbnail (150 x 100 as stored) as they turn the
// photograph; without --strip-gps the GPS fields stay.
TEST_F(KeptMetadata, WithoutAutoOrientTheOrientationStays)
{
    const std::string photo = Photograph("p.jpg");
    const ThumbRun run = Thumb({"-q", "--keep-metadata", "-s", "150", photo});
    ASSERT_EQ(run.status, 0) << run.err;
    Tags tags = metadata::ExivTags(Path("p_thumb.JPG"));
    EXPECT_EQ(tags["Exif.Image.Orientation"], "6");
    EXPECT_EQ(tags["Xmp.tiff.Orientation"], "6");
    EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "150");
    EXPECT_EQ(tags["Exif.Photo.PixelYDimension"], "100");
    EXPECT_EQ(tags["Exif.GPSInfo.GPSLatitude"], "59/1 54/1 1234/100");
    EXPECT_EQ(tags["Xmp.exif.GPSLatitude"], "59,54.2N");
    EXPECT_FALSE(metadata::HasKeyStarting(tags, "Exif.Thumbnail."));
}

// Without --keep-metadata, with --strip-gps or not, the thumbnail is the one the program has always made: byte for
// byte the thumbnail of the same picture without any metadata.
TEST_F(KeptMetadata, WithoutKeepMetadataTheThumbnailHasNone)
{
    const Bytes plain = fixtures::MakeJpeg(fixtures::Recipe(300, 200, fixtures::Colour::YCbCr));
    File("plain.jpg", plain);
    Photograph("p.jpg");
    for (const char* format : {"jpeg", "webp", "png", "avif"}) {
        SCOPED_TRACE(format);
        const ThumbRun reference =
            Thumb({"-q", "-s", "150", "--format", format, "--name", "%s.ref", Path("plain.jpg")});
        ASSERT_EQ(reference.status, 0) << reference.err;
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"--strip-gps"}}) {
            std::vector<std::string> args = {"-q", "-s", "150", "--format", format, "--name", "%s.out"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(Path("p.jpg"));
            const ThumbRun run = Thumb(args);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(fixtures::ReadFileBytes(Path("p.out")), fixtures::ReadFileBytes(Path("plain.ref")));
            EXPECT_TRUE(metadata::ExivTags(Path("p.out")).empty());
        }
    }
}

// Damaged EXIF: a warning line names what was left out, the thumbnail is made with the XMP that could be read.
TEST_F(KeptMetadata, DamagedMetadataIsLeftOutWithAWarning)
{
    const Bytes photo = metadata::WithPhotoMetadata(
        fixtures::MakeJpeg(fixtures::Recipe(300, 200, fixtures::Colour::YCbCr)), 300, 200, 6);
    // The EXIF segment's byte order mark spoiled: no TIFF header.
    const edits::Marker exif = edits::Find(photo, 0xE1);
    Bytes damaged = photo;
    damaged[exif.offset + 10] = 'X';
    damaged[exif.offset + 11] = 'X';
    File("d.jpg", damaged);
    const ThumbRun run = Thumb({"--keep-metadata", "-s", "150", Path("d.jpg")});
    EXPECT_EQ(run.status, 0) << run.err;
    // exiv2's own words in brackets.
    EXPECT_NE(run.err.find(Path("d.jpg") + ": warning: exiv2 cannot read the EXIF metadata (This does not look "
                                           "like a TIFF image) and leaves it out\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Made 1 thumbnail in "), std::string::npos) << run.err;
    Tags tags = metadata::ExivTags(Path("d_thumb.JPG"));
    EXPECT_FALSE(metadata::HasKeyStarting(tags, "Exif."));
    EXPECT_EQ(tags["Xmp.dc.rights"], metadata::kXmpRights);
    EXPECT_EQ(SizeOf(Path("d_thumb.JPG")), std::make_pair(150, 100));
}

}  // namespace
