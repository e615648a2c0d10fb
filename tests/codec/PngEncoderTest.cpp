#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FormatReaders.h"
#include "TestBitmaps.h"
#include "base/Exceptions.h"
#include "codec/ImageEncoder.h"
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

    QTemporaryDir dir_;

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

namespace {

// The chunks of a PNG file in order, each its type and data, read by hand.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& png)
{
    std::vector<std::pair<std::string, Bytes>> chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length =
            std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 | std::size_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size())
            break;
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

}  // namespace

// Each key and text is one uncompressed tEXt chunk, in the order given, before the pixels, where a reader finds them
// without reading the rest; the pixels are as without them.
TEST_F(PngEncoding, TextGoesIntoTextChunksBeforeThePixels)
{
    const std::unique_ptr<TBitmap> bitmap = MakeBitmap(TPixelFormat::pfDevice, 9, 7);
    const std::vector<std::pair<std::string, std::string>> text = {
        {"Thumb::URI", "file:///a%20b.jpg"}, {"Thumb::MTime", "1700000000"}, {"Software", "Tolvaner x"}};
    TEncoding encoding;
    encoding.format = TImageFormat::Png;
    encoding.text = text;
    const Bytes png = EncodeImage(*bitmap, encoding);
    std::vector<std::pair<std::string, std::string>> found;
    std::size_t textAt = 0;
    std::size_t pixelsAt = 0;
    const auto chunks = Chunks(png);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].first == "tEXt") {
            const Bytes& data = chunks[i].second;
            const auto nul = std::find(data.begin(), data.end(), 0);
            ASSERT_NE(nul, data.end());
            found.push_back({std::string(data.begin(), nul), std::string(nul + 1, data.end())});
            textAt = i;
        }
        if (chunks[i].first == "IDAT" && pixelsAt == 0)
            pixelsAt = i;
    }
    EXPECT_EQ(found, text);
    EXPECT_LT(textAt, pixelsAt);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().first, "IEND");

    const std::string folder = dir_.path().toStdString();
    const ReadPicture read = ReadWithPillow(folder, WriteFile(folder, "text.png", png));
    ASSERT_EQ(read.failure, "");
    EXPECT_EQ(read.rgb, RgbOf(*bitmap));
}

// JPEG, WebP and AVIF have no place for them: asking is an error, not text left out without a word.
TEST_F(PngEncoding, TextIsRefusedForOtherFormats)
{
    const std::unique_ptr<TBitmap> bitmap = MakeBitmap(TPixelFormat::pfDevice, 9, 7);
    for (const TImageFormat format : {TImageFormat::Jpeg, TImageFormat::Webp, TImageFormat::Avif}) {
        TEncoding encoding;
        encoding.format = format;
        encoding.text = {{"Thumb::URI", "file:///a.jpg"}};
        EXPECT_THROW(EncodeImage(*bitmap, encoding), EInvalidGraphic) << static_cast<int>(format);
        encoding.text.clear();
        EXPECT_FALSE(EncodeImage(*bitmap, encoding).empty()) << static_cast<int>(format);
    }
}

// Fastest is zlib's level 1, for the desktop's thumbnails; the same pixels either way, and libpng's default
// level otherwise.
TEST_F(PngEncoding, FastestCompressesAtZlibsFastestLevelWithTheSamePixels)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 256, 171);
    const Bytes usual = EncodePng(*bitmap);
    const Bytes fast = EncodePng(*bitmap, {}, {}, true);
    EXPECT_EQ(PngZlibLevel(usual), 2);
    EXPECT_EQ(PngZlibLevel(fast), 0);
    const std::string folder = dir_.path().toStdString();
    const ReadPicture read = ReadWithPillow(folder, WriteFile(folder, "fast.png", fast));
    ASSERT_EQ(read.failure, "");
    EXPECT_TRUE(read.rgb == RgbOf(*bitmap));

    TEncoding encoding;
    encoding.format = TImageFormat::Png;
    encoding.fastPng = true;
    EXPECT_EQ(PngZlibLevel(EncodeImage(*bitmap, encoding)), 0);
}
