/*
 * Checks MakeThumbnailFile against settings and source files. The fixture writes the source into a
 * temporary folder, makes the thumbnail at a fixed path there, and reads the result back as bytes.
 * The tests cover keeping an ICC profile, enlarging small photographs, quality tables, warnings
 * from damaged but decodable files, and failures that carry a detail apart from their message.
 * Because every call to Make reuses the same two paths, each call overwrites the previous call's
 * files.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "QuantizationTables.h"
#include "base/Exceptions.h"
#include "engine/ThumbnailFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

class ThumbnailOptions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // Returns the path so that callers can pass it straight on as a source.
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        fixtures::WriteFileBytes(Path(name), bytes);
        return Path(name);
    }
    // Makes the thumbnail of bytes and returns the thumbnail file.
    Bytes Make(const Bytes& bytes, const ThumbnailSettings& settings, ThumbnailOutcome* outcome = nullptr) const
    {
        // Each call rewrites source.jpg and out.jpg; results that must survive a later call have
        // to be read into memory first.
        const std::string source = Write("source.jpg", bytes);
        const ThumbnailOutcome made = MakeThumbnailFile(source, Path("out.jpg"), settings);
        if (outcome)
            *outcome = made;
        return fixtures::ReadFileBytes(Path("out.jpg"));
    }

    QTemporaryDir dir;
};

ThumbnailSettings Settings(int size = 640)
{
    ThumbnailSettings settings;
    settings.size = size;
    return settings;
}

// The profile travels byte for byte when it can describe the thumbnail's colours, split as the format allows.
TEST_F(ThumbnailOptions, AnRgbProfileIsKeptByteForByteAndOthersAreLeftOut)
{
    // chunk is the size the source profile is split into and reversed stores those segments
    // backwards; the thumbnail must rejoin them and split again at the full segment size.
    struct ProfileCase {
        const char* label;
        Colour colour;
        const char* space;
        std::size_t size;
        std::size_t chunk;  // of the source's segments
        bool reversed;
        bool keep;
        std::size_t segments;  // expected in the thumbnail; 0: no profile
    };
    // One APP2 segment holds at most 65533 - 14 = 65519 bytes of profile.
    const ProfileCase cases[] = {
        {"one segment", Colour::YCbCr, "RGB ", 3000, 65519, false, true, 1},
        {"three full segments", Colour::YCbCr, "RGB ", 150000, 65519, false, true, 3},
        {"many small ones, out of order", Colour::YCbCr, "RGB ", 70000, 1000, true, true, 2},
        {"exactly one segment's worth", Colour::YCbCr, "RGB ", 65519, 65519, false, true, 1},
        {"stored as RGB", Colour::RgbStored, "RGB ", 5000, 4000, false, true, 1},
        {"a CMYK profile", Colour::YCbCr, "CMYK", 3000, 65519, false, true, 0},
        {"a grey profile", Colour::YCbCr, "GRAY", 3000, 65519, false, true, 0},
        {"a grey picture", Colour::Grey, "RGB ", 3000, 65519, false, true, 0},
        {"a CMYK picture", Colour::Cmyk, "RGB ", 3000, 65519, false, true, 0},
        {"not asked for", Colour::YCbCr, "RGB ", 3000, 65519, false, false, 0},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The profile is inserted into a plain file, and the same plain file also serves as the
        // pixel reference below.
        const Bytes plain = fixtures::MakeJpeg(fixtures::Recipe(64, 48, c.colour));
        const Bytes profile = edits::IccProfile(c.size, c.space);
        ThumbnailSettings settings = Settings(32);
        settings.keepProfile = c.keep;
        // Worked case: 70000 bytes in 1000-byte chunks make 70 source segments, which are rejoined
        // into 65519 + 4481 bytes, so 2 segments; 150000 bytes make 65519 + 65519 + 18962, so 3.
        const Bytes thumbnail = Make(edits::WithIccProfile(plain, profile, c.chunk, c.reversed), settings);
        // An assert, so the profile comparison never runs on a wrong segment count.
        ASSERT_EQ(edits::IccSegments(thumbnail).size(), c.segments);
        EXPECT_EQ(edits::JoinedIccProfile(thumbnail), c.segments > 0 ? profile : Bytes{});
        // The profile changes nothing else: the same pixels as the thumbnail of the file without it.
        EXPECT_EQ(fixtures::DecodeJpeg(thumbnail).pixels, fixtures::DecodeJpeg(Make(plain, settings)).pixels);
    }
}

TEST_F(ThumbnailOptions, WithoutEnlargingASmallPhotographKeepsItsSize)
{
    struct SizeCase {
        int width, height, size;
        bool enlarge;
        int thumbWidth, thumbHeight;
    };
    // Size limits the longer side: 641 x 10 at 640 gives a height of 10 * 640 / 641 ≈ 9.98, so 10;
    // 33 x 17 at 32 gives 17 * 32 / 33 ≈ 16.5, expected as 16; 33 x 17 at 34 without enlarging
    // stays 33 x 17.
    const SizeCase cases[] = {
        {100, 50, 640, false, 100, 50},   {100, 50, 640, true, 640, 320}, {50, 100, 100, false, 50, 100},
        {640, 480, 640, false, 640, 480}, {641, 10, 640, false, 640, 10}, {800, 600, 320, false, 320, 240},
        {33, 17, 34, false, 33, 17},      {33, 17, 32, false, 32, 16},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.size) +
                     (c.enlarge ? "" : " without enlarging"));
        ThumbnailSettings settings = Settings(c.size);
        settings.enlarge = c.enlarge;
        ThumbnailOutcome outcome;
        const fixtures::Decoded decoded =
            fixtures::DecodeJpeg(Make(fixtures::MakeJpeg(fixtures::Recipe(c.width, c.height)), settings, &outcome));
        EXPECT_EQ(decoded.width, c.thumbWidth);
        EXPECT_EQ(decoded.height, c.thumbHeight);
        // The outcome must report the same size as the written file decodes to.
        EXPECT_EQ(outcome.width, c.thumbWidth);
        EXPECT_EQ(outcome.height, c.thumbHeight);
    }
}

TEST_F(ThumbnailOptions, QualityScalesTheStandardTables)
{
    // The list includes the extremes 1 and 100 and both sides of 50.
    for (const int quality : {90, 80, 1, 24, 50, 51, 99, 100}) {
        SCOPED_TRACE(quality);
        ThumbnailSettings settings = Settings(40);
        settings.quality = quality;
        const Bytes thumbnail = Make(fixtures::MakeJpeg(fixtures::Recipe(64, 48)), settings);
        std::vector<Bytes> tables;
        // 0xDB is the JPEG quantization-table marker; the thumbnail must have exactly one
        // luminance table as 0 and one chrominance table as 1, in that order.
        for (const fixtures::Segment& segment : fixtures::ReadSegments(thumbnail))
            if (segment.marker == 0xDB)
                tables.push_back(segment.data);
        EXPECT_EQ(tables, (std::vector<Bytes>{fixtures::QuantizationSegment(0, fixtures::kLuminance, quality),
                                              fixtures::QuantizationSegment(1, fixtures::kChrominance, quality)}));
    }
}

// Damage libjpeg recovers from still gives a thumbnail, and what libjpeg found comes back in its words.
TEST_F(ThumbnailOptions, DamagedFilesAreMadeAndTheirWarningsKept)
{
    // At size 80, a 160 x 120 picture gives 80 x 60 in every case, damaged or not.
    const Bytes clean = fixtures::MakeJpeg(fixtures::Recipe(160, 120));
    const edits::Marker scan = edits::Find(clean, 0xDA);
    struct WarningCase {
        const char* label;
        Bytes file;
        std::vector<std::string> warnings;
    };
    const WarningCase cases[] = {
        {"clean", clean, {}},
        {"bytes before the scan",
         edits::InsertAt(clean, scan.offset, {0x12, 0x34, 0x56}),
         {"Corrupt JPEG data: 3 extraneous bytes before marker 0xda"}},
        // Our source ends a file cut short with an end marker, which libjpeg meets inside the scan.
        {"cut in the scan",
         Bytes(clean.begin(), clean.begin() + long(clean.size() * 2 / 3)),
         {"Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.label);
        ThumbnailOutcome outcome;
        const fixtures::Decoded decoded = fixtures::DecodeJpeg(Make(c.file, Settings(80), &outcome));
        EXPECT_EQ(decoded.width, 80);
        EXPECT_EQ(decoded.height, 60);
        // Both the wording and the order of the warnings must match.
        EXPECT_EQ(outcome.warnings, c.warnings);
    }
}

// The window's text stays as it is; the reason travels beside it.
TEST_F(ThumbnailOptions, FailuresCarryTheirReasonApartFromTheShownText)
{
    // A .jpg name holding only a PNG signature, so the name alone does not decide the type.
    const std::string png = Write("png.jpg", edits::PngSignature());
    struct FailureCase {
        std::string source;
        std::string message;
        std::string detail;
    };
    const FailureCase cases[] = {
        {png, "JPEG error #52", "Not a JPEG file: starts with 0x89 0x50"},
        {Path("missing.jpg"), "Cannot open file " + Path("missing.jpg"), "No such file or directory"},
        {Path(""), "Cannot open file " + Path(""), "Is a directory"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            MakeThumbnailFile(c.source, Path("out.jpg"), Settings());
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Detail(), c.detail);
        }
    }
    // The thumbnail path is the photograph itself.
    const std::string photo = Write("photo.jpg", fixtures::MakeJpeg(fixtures::Recipe(64, 48)));
    const Bytes before = fixtures::ReadFileBytes(photo);
    try {
        MakeThumbnailFile(photo, photo, Settings());
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + photo);
        // The check happens before anything is written: the photograph keeps its bytes, as the
        // next line asserts.
        EXPECT_EQ(e.Detail(), "It is the photograph itself");
    }
    EXPECT_EQ(fixtures::ReadFileBytes(photo), before);
}

}  // namespace
