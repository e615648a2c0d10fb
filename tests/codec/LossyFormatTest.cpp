/*
 * Checks the WebP and AVIF encoders through one table of cases, each pairing an encoder with a
 * reader. Every test writes the encoded bytes into the fixture's temporary folder and reads them
 * back, so the sides and pixels are compared as a separate reader decodes them. A smooth picture
 * bounds the error at quality 90, and rising quality must give larger files that decode closer to
 * the bitmap. Further tests check WebP's side limit and its RIFF chunk layout with a profile,
 * AVIF's depth, subsampling and profile as AvifInfo's text reports them, and the
 * quality-to-quantizer mapping.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FormatReaders.h"
#include "TestBitmaps.h"
#include "base/Exceptions.h"
#include "codec/AvifEncoder.h"
#include "codec/WebpEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One lossy format under test: a name that is also the extension of the files written, an encoder
// taking a bitmap, a quality and an ICC profile (empty for none), and a reader that opens a file
// in a folder and returns its sides, pixels and a failure text.
struct LossyCase {
    const char* name;
    Bytes (*encode)(const TBitmap&, int quality, const Bytes& profile);
    ReadPicture (*read)(const std::string& folder, const std::string& file);
};

// Captureless lambdas convert to the plain function pointers LossyCase holds; the table-driven
// tests loop over every row, so they all run against each format listed here.
const LossyCase kLossy[] = {
    {"webp", [](const TBitmap& b, int quality, const Bytes& p) { return EncodeWebp(b, quality, p); }, ReadWithPillow},
    {"avif", [](const TBitmap& b, int quality, const Bytes& p) { return EncodeAvif(b, quality, p); }, ReadAvif}};

// Gives each test its own temporary folder for the encoded files; QTemporaryDir removes the folder
// and its contents when the fixture is destroyed.
class LossyFormats : public ::testing::Test {
protected:
    std::string Folder() const { return folder_.path().toStdString(); }

private:
    QTemporaryDir folder_;
};

// The RIFF chunks of a WebP file, in order: name and payload offset.
std::vector<std::pair<std::string, std::size_t>> WebpChunks(const Bytes& file)
{
    // Anything without the 12-byte RIFF....WEBP header yields an empty list, so a caller's
    // chunk-count check fails.
    std::vector<std::pair<std::string, std::size_t>> chunks;
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
        std::string(file.begin() + 8, file.begin() + 12) != "WEBP")
        return chunks;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        // Chunk sizes are little-endian; the top byte is widened to size_t before the shift by 24
        // so that it does not land in an int's sign bit.
        const std::size_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::size_t(file[at + 7]) << 24;
        chunks.emplace_back(std::string(file.begin() + at, file.begin() + at + 4), at + 8);
        // An odd-sized payload is followed by one pad byte that its size does not count: a 13-byte
        // chunk at offset 12 puts the next header at 12 + 8 + 13 + 1 = 34.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// A photograph-like picture: gentle ramps (at the same slope whatever the size) in every channel and a wave in
// blue, none of the hard edges that 4:2:0 chroma cannot follow.
std::unique_ptr<TBitmap> SmoothBitmap(TPixelFormat format, int width, int height)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red climbs from 30 at column 0 to 220 at column 639 and starts over every 640
            // columns; green falls from 200 at row 0 to 50 at row 426 and repeats every 427 rows,
            // so a larger picture keeps the same slope.
            const int r = 30 + 190 * (x % 640) / 639;
            const int g = 200 - 150 * (y % 427) / 426;
            // Blue swings between 68 and 188 along the diagonal x + 2y, with one period about
            // every 251 steps (80π).
            const int b = static_cast<int>(128 + 60 * std::sin((x + 2 * y) / 40.0));
            // pf24bit rows hold three bytes per pixel, written here in R, G, B order; the other
            // format passed in, pfDevice, gets one packed QRgb per pixel.
            if (format == TPixelFormat::pf24bit) {
                row[3 * x] = static_cast<std::uint8_t>(r);
                row[3 * x + 1] = static_cast<std::uint8_t>(g);
                row[3 * x + 2] = static_cast<std::uint8_t>(b);
            } else {
                reinterpret_cast<QRgb*>(row)[x] = qRgb(r, g, b);
            }
        }
    }
    return bitmap;
}

}  // namespace

// At quality 90 a smooth picture comes back within a level or two on average and a few levels everywhere.
TEST_F(LossyFormats, QualityNinetyStaysCloseToTheBitmap)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{640, 427}, {97, 61}, {33, 17}, {2, 3}, {1, 1}};
    for (const LossyCase& format : kLossy)
        for (TPixelFormat pixelFormat : {TPixelFormat::pfDevice, TPixelFormat::pf24bit})
            for (const auto& size : sizes) {
                SCOPED_TRACE(std::string(format.name) + " " + FormatName(pixelFormat) + " " +
                             std::to_string(size.width) + "x" + std::to_string(size.height));
                const auto bitmap = SmoothBitmap(pixelFormat, size.width, size.height);
                // The file is read back from the fixture's folder by the format's own reader; an
                // empty failure text means the reader opened it.
                const ReadPicture read = format.read(Folder(), WriteFile(Folder(), std::string("smooth.") + format.name,
                                                                         format.encode(*bitmap, 90, {})));
                ASSERT_EQ(read.failure, "");
                ASSERT_EQ(read.width, size.width);
                ASSERT_EQ(read.height, size.height);
                const PixelErrors errors = CompareRgb(read.rgb, RgbOf(*bitmap));
                // Printing the measured errors shows in the log how close each case came to the
                // bounds checked below.
                std::printf("%s %s %dx%d: mean error %.2f, largest %d\n", format.name, FormatName(pixelFormat),
                            size.width, size.height, errors.mean, errors.max);
                EXPECT_LE(errors.mean, 2.0);
                EXPECT_LE(errors.max, 12);
            }
}

// Higher quality makes a larger file that decodes closer to the bitmap, in each of the lossy formats.
TEST_F(LossyFormats, QualityReachesTheFile)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 256, 192);
    const Bytes original = RgbOf(*bitmap);
    const int qualities[] = {20, 50, 75, 90};
    for (const LossyCase& format : kLossy) {
        SCOPED_TRACE(format.name);
        // Starting from size 0 and error 1e9 lets the first quality pass both checks, so each
        // later quality is compared only with the one before it.
        std::size_t previousSize = 0;
        double previousError = 1e9;
        for (int quality : qualities) {
            SCOPED_TRACE("quality " + std::to_string(quality));
            const Bytes encoded = format.encode(*bitmap, quality, {});
            const ReadPicture read =
                format.read(Folder(), WriteFile(Folder(), std::string("q.") + format.name, encoded));
            ASSERT_EQ(read.failure, "");
            const PixelErrors errors = CompareRgb(read.rgb, original);
            std::printf("%s quality %3d: %6zu bytes, mean error %5.2f, largest %3d\n", format.name, quality,
                        encoded.size(), errors.mean, errors.max);
            EXPECT_GT(encoded.size(), previousSize);
            EXPECT_LT(errors.mean, previousError);
            previousSize = encoded.size();
            previousError = errors.mean;
        }
    }
}

TEST_F(LossyFormats, WebpSidesOverItsLimitAreRefusedWithTheLimit)
{
    const struct {
        int width;
        int height;
        const char* message;
    } cases[] = {
        {16384, 1, "A thumbnail of 16384 x 1 pixels is too large for WebP, at most 16383 pixels a side"},
        {1, 16384, "A thumbnail of 1 x 16384 pixels is too large for WebP, at most 16383 pixels a side"},
        {20000, 3, "A thumbnail of 20000 x 3 pixels is too large for WebP, at most 16383 pixels a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, c.width, c.height);
        // Starting with "encoded" makes a missing exception show up as a mismatch against the
        // expected message.
        std::string message = "encoded";
        try {
            EncodeWebp(*bitmap, 75, {});
        } catch (const EInvalidGraphic& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
    }
    // The largest side WebP holds is made.
    for (const auto& size : {std::pair<int, int>{16383, 1}, std::pair<int, int>{2, 16383}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, size.first, size.second);
        const ReadPicture read =
            ReadWithPillow(Folder(), WriteFile(Folder(), "long.webp", EncodeWebp(*bitmap, 75, {})));
        ASSERT_EQ(read.failure, "");
        EXPECT_EQ(read.width, size.first);
        EXPECT_EQ(read.height, size.second);
    }
}

// Lossy VP8 data, and with a profile the extended layout whose header announces it.
TEST_F(LossyFormats, WebpIsLossyAndAnnouncesItsProfile)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pfDevice, 64, 48);
    // Without a profile the file must hold exactly one chunk, the lossy "VP8 " data.
    const auto plain = WebpChunks(EncodeWebp(*bitmap, 75, {}));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].first, "VP8 ");

    const Bytes withProfile = EncodeWebp(*bitmap, 75, TestIccProfile());
    const auto chunks = WebpChunks(withProfile);
    // With a profile the extended layout is expected: the VP8X header first, then ICCP, then the
    // image data.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].first, "VP8X");
    EXPECT_EQ(chunks[1].first, "ICCP");
    EXPECT_EQ(chunks[2].first, "VP8 ");
    constexpr std::uint8_t kIccFlag = 0x20;
    // The flag is tested in the first byte of the VP8X payload, whose offset WebpChunks records.
    EXPECT_EQ(withProfile[chunks[0].second] & kIccFlag, kIccFlag);
}

TEST_F(LossyFormats, AvifIsEightBitYuv420WithItsProfile)
{
    const Bytes profile = TestIccProfile();
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 33, 17);
    for (bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "with a profile" : "without a profile");
        const std::string file =
            WriteFile(Folder(), "info.avif", EncodeAvif(*bitmap, 75, withProfile ? profile : Bytes{}));
        const std::string info = AvifInfo(file);
        // Each expected line is searched for in AvifInfo's text, and the whole text is printed
        // when one is missing.
        EXPECT_NE(info.find("Resolution     : 33x17"), std::string::npos) << info;
        EXPECT_NE(info.find("Bit Depth      : 8"), std::string::npos) << info;
        EXPECT_NE(info.find("Format         : YUV420"), std::string::npos) << info;
        const std::string icc = withProfile ? "ICC Profile    : Present (" + std::to_string(profile.size()) + " bytes)"
                                            : "ICC Profile    : Absent";
        EXPECT_NE(info.find(icc), std::string::npos) << info;
    }
}

// The quantizer libavif documents for a quality: (100 - quality) * 63 / 100, rounded to the nearest.
TEST(AvifQuantizer, FollowsLibavifsDocumentedFormula)
{
    // Example: quality 75 gives 25 * 63 = 1575, divided by 100.0 is 15.75, rounded to 16; quality
    // 50 gives 31.5, which lround rounds away from zero to 32.
    for (int quality = 0; quality <= 100; ++quality) {
        SCOPED_TRACE(quality);
        EXPECT_EQ(AvifQuantizerOfQuality(quality), std::lround((100 - quality) * 63 / 100.0));
    }
    // The ends of the range: quality 100 maps to quantizer 0 and quality 0 to 63.
    EXPECT_EQ(AvifQuantizerOfQuality(100), 0);
    EXPECT_EQ(AvifQuantizerOfQuality(0), 63);
}
