#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "FormatReaders.h"
#include "TestBitmaps.h"
#include "base/Exceptions.h"
#include "codec/PngEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PngEncoding : public ::testing::Test {
protected:
    ReadPicture EncodeAndRead(const TBitmap& bitmap, const Bytes& profile = {})
    {
        const std::string folder = folder_.path().toStdString();
        return ReadWithPillow(folder, WriteFile(folder, "encoded.png", EncodePng(bitmap, profile)));
    }

private:
    QTemporaryDir folder_;
};

}  // namespace

TEST_F(PngEncoding, PixelsArriveExactlyAsEightBitRgb)
{
    const TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit};
    const struct {
        int width;
        int height;
    } sizes[] = {{97, 61}, {1, 1}, {640, 1}, {1, 640}, {3, 5}};
    for (TPixelFormat format : formats)
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(FormatName(format)) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const auto bitmap = MakeBitmap(format, size.width, size.height);
            const Bytes file = EncodePng(*bitmap);
            // The header chunk: bit depth 8, colour type 2 (RGB), no interlacing.
            ASSERT_GT(file.size(), 29u);
            EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
            EXPECT_EQ(file[24], 8);
            EXPECT_EQ(file[25], 2);
            EXPECT_EQ(file[28], 0);
            const ReadPicture read = EncodeAndRead(*bitmap);
            ASSERT_EQ(read.failure, "");
            EXPECT_EQ(read.mode, "RGB");
            EXPECT_EQ(read.width, size.width);
            EXPECT_EQ(read.height, size.height);
            EXPECT_TRUE(read.rgb == RgbOf(*bitmap));
        }
}

// libpng checks a profile's header and tag table; one that does not hold together stays out, the pixels go on.
TEST_F(PngEncoding, ProfileLibpngFindsDamagedIsLeftOut)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 40, 30);
    const ReadPicture read = EncodeAndRead(*bitmap, TestIccProfile(true));
    ASSERT_EQ(read.failure, "");
    EXPECT_FALSE(read.iccProfile.has_value());
    EXPECT_TRUE(read.rgb == RgbOf(*bitmap));
}

// libpng refuses rows over a million pixels by default; its error comes back through its jump as an exception.
TEST_F(PngEncoding, LibpngErrorsRaiseThePngError)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 1000001, 1);
    std::string message = "encoded";
    std::string detail;
    try {
        EncodePng(*bitmap);
    } catch (const EInvalidGraphic& e) {
        message = e.Message();
        detail = e.Detail();
    }
    EXPECT_EQ(message, "PNG error");
    EXPECT_EQ(detail, "Invalid IHDR data");
    EXPECT_FALSE(EncodePng(*MakeBitmap(TPixelFormat::pf24bit, 1000000, 1)).empty());
}
