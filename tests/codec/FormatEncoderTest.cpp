#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FormatReaders.h"
#include "PinnedMemory.h"
#include "TestBitmaps.h"
#include "base/Exceptions.h"
#include "codec/AvifEncoder.h"
#include "codec/PngEncoder.h"
#include "codec/WebpEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the WebP, AVIF and PNG encoders share, checked for each through its independent reader.
struct FormatCase {
    const char* name;
    std::function<Bytes(const TBitmap&, const Bytes&)> encode;
    ReadPicture (*read)(const std::string& folder, const std::string& file);
    const char* readFormat;  // what Pillow reads in the end: avifdec hands AVIF over as PNG
    // Quality 90 keeps the harsh test picture (hard patch edges, saw-tooth ramps) within some levels on average, a
    // far stricter bound than garbage or shifted rows meet; PNG is exact.
    double meanError;
};

const FormatCase kFormats[] = {
    {"webp", [](const TBitmap& b, const Bytes& p) { return EncodeWebp(b, 90, p); }, ReadWithPillow, "WEBP", 8.0},
    {"avif", [](const TBitmap& b, const Bytes& p) { return EncodeAvif(b, 90, p); }, ReadAvif, "PNG", 8.0},
    {"png", [](const TBitmap& b, const Bytes& p) { return EncodePng(b, p); }, ReadWithPillow, "PNG", 0.0},
};

const TPixelFormat kPixelFormats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit};

class FormatEncoders : public ::testing::Test {
protected:
    std::string Folder() const { return folder_.path().toStdString(); }

    ReadPicture EncodeAndRead(const FormatCase& format, const TBitmap& bitmap, const Bytes& profile = {})
    {
        const std::string file =
            WriteFile(Folder(), std::string("encoded.") + format.name, format.encode(bitmap, profile));
        return format.read(Folder(), file);
    }

private:
    QTemporaryDir folder_;
};

}  // namespace

TEST_F(FormatEncoders, EveryPixelFormatAndSizeDecodesToItsSidesAndColours)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{97, 61}, {130, 70}, {33, 17}, {2, 3}, {1, 1}, {640, 1}, {1, 640}};
    for (const FormatCase& format : kFormats)
        for (TPixelFormat pixelFormat : kPixelFormats)
            for (const auto& size : sizes) {
                SCOPED_TRACE(std::string(format.name) + " " + FormatName(pixelFormat) + " " +
                             std::to_string(size.width) + "x" + std::to_string(size.height));
                const auto bitmap = MakeBitmap(pixelFormat, size.width, size.height);
                const ReadPicture read = EncodeAndRead(format, *bitmap);
                ASSERT_EQ(read.failure, "");
                EXPECT_EQ(read.format, format.readFormat);
                EXPECT_EQ(read.mode, "RGB");
                EXPECT_EQ(read.width, size.width);
                EXPECT_EQ(read.height, size.height);
                const PixelErrors errors = CompareRgb(read.rgb, RgbOf(*bitmap));
                EXPECT_LE(errors.mean, format.meanError) << "largest error " << errors.max;
            }
}

// Swapped or shifted channels would be off by tens at the centres of the solid patches.
TEST_F(FormatEncoders, SolidPatchesKeepTheirColours)
{
    const std::pair<int, int> centres[] = {{24, 8}, {8, 24}, {24, 24}, {88, 8}};
    for (const FormatCase& format : kFormats)
        for (TPixelFormat pixelFormat : kPixelFormats) {
            SCOPED_TRACE(std::string(format.name) + " " + FormatName(pixelFormat));
            const auto bitmap = MakeBitmap(pixelFormat, 130, 70);
            const ReadPicture read = EncodeAndRead(format, *bitmap);
            ASSERT_EQ(read.failure, "");
            ASSERT_EQ(read.rgb.size(), std::size_t(130 * 70 * 3));
            const Bytes original = RgbOf(*bitmap);
            for (const auto& centre : centres) {
                SCOPED_TRACE(std::to_string(centre.first) + "," + std::to_string(centre.second));
                const std::size_t at = (std::size_t(centre.second) * 130 + centre.first) * 3;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(read.rgb[at + c], original[at + c], 6) << "channel " << c;
            }
        }
}

TEST_F(FormatEncoders, ProfileArrivesByteForByteAndOnlyWhenGiven)
{
    const Bytes profile = TestIccProfile();
    const auto bitmap = MakeBitmap(TPixelFormat::pfDevice, 45, 31);
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        const ReadPicture with = EncodeAndRead(format, *bitmap, profile);
        ASSERT_EQ(with.failure, "");
        ASSERT_TRUE(with.iccProfile.has_value());
        EXPECT_TRUE(*with.iccProfile == profile) << with.iccProfile->size() << " bytes, given " << profile.size();
        const ReadPicture without = EncodeAndRead(format, *bitmap);
        ASSERT_EQ(without.failure, "");
        EXPECT_FALSE(without.iccProfile.has_value());
        // The profile changes no pixel.
        EXPECT_TRUE(with.rgb == without.rgb);
    }
}

TEST_F(FormatEncoders, BitmapWithoutPixelsIsRefused)
{
    const struct {
        int width;
        int height;
        const char* message;
    } cases[] = {
        {0, 0, "Cannot make a thumbnail of 0 x 0 pixels"},
        {0, 640, "Cannot make a thumbnail of 0 x 640 pixels"},
        {640, 0, "Cannot make a thumbnail of 640 x 0 pixels"},
    };
    for (const FormatCase& format : kFormats)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(format.name) + " " + c.message);
            TBitmap bitmap;
            bitmap.SetSize(c.width, c.height);
            std::string message = "encoded";
            try {
                format.encode(bitmap, {});
            } catch (const EInvalidGraphic& e) {
                message = e.Message();
            }
            EXPECT_EQ(message, c.message);
        }
}

TEST_F(FormatEncoders, OutputThatCannotGrowRaisesTheMemoryStreamError)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 200, 150);
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        {
            const PinnedMemory pin(1);
            std::string message = "encoded";
            try {
                format.encode(*bitmap, TestIccProfile());
            } catch (const EMemoryStreamError& e) {
                message = e.Message();
            }
            EXPECT_EQ(message, "Out of memory while expanding memory stream");
        }
        EXPECT_FALSE(format.encode(*bitmap, TestIccProfile()).empty());
    }
}
