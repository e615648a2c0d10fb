/*
 * Checks that a TJpegSupport instance registers "TJPEGImage" in the graphic format registry only
 * while it exists. While registered, the class offers two extensions and creates empty pictures in
 * the pixel format the support was given. Once the instance is destroyed, both the class and its
 * extensions are gone. A second test checks which pixel format each display depth is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/JpegSupport.h"
#include "engine/TJPEGImage.h"
#include "graphics/PictureFormats.h"

namespace {

std::vector<std::string> JpegExtensions()
{
    std::vector<std::string> extensions;
    for (const TPictureFormat& format : RegisteredFileFormats())
        if (format.className == "TJPEGImage") {
            EXPECT_EQ(format.description, "JPEG Image File");
            extensions.push_back(format.extension);
        }
    return extensions;
}

TEST(JpegSupport, RegistersTheJpegPictureAndWithdrawsIt)
{
    for (const TJPEGPixelFormat pixelFormat : {TJPEGPixelFormat::jf24Bit, TJPEGPixelFormat::jf8Bit}) {
        SCOPED_TRACE(pixelFormat == TJPEGPixelFormat::jf8Bit ? "8-bit" : "24-bit");
        // The check at the start of each pass shows that destroying the previous pass's support
        // withdrew its registration.
        ASSERT_EQ(FindGraphicClass("TJPEGImage"), nullptr);
        {
            const TJpegSupport support(pixelFormat);
            EXPECT_EQ(support.PixelFormat(), pixelFormat);
            EXPECT_EQ(JpegExtensions(), (std::vector<std::string>{"jpeg", "jpg"}));
            const TPictureFormat* format = FindGraphicClass("TJPEGImage");
            ASSERT_NE(format, nullptr);
            const auto graphic = format->create();
            const auto* picture = dynamic_cast<TJPEGImage*>(graphic.get());
            ASSERT_NE(picture, nullptr);
            EXPECT_TRUE(picture->Empty());
            // The registry's pictures decode as the display the support was started for suits.
            EXPECT_EQ(picture->PixelFormat(), pixelFormat);
            // The lookup matches the exact name, so a different letter case finds nothing.
            EXPECT_EQ(FindGraphicClass("TJpegImage"), nullptr);
        }
        EXPECT_EQ(FindGraphicClass("TJPEGImage"), nullptr);
        EXPECT_TRUE(JpegExtensions().empty());
    }
}

TEST(JpegSupport, DisplaysOfAtMost8BitsPerPixelGetPalettedPictures)
{
    struct Case {
        int depth;
        TJPEGPixelFormat format;
    };
    // The boundary lies between 8 and 15 bits: depths up to 8 get jf8Bit, and 15 and above get
    // jf24Bit.
    const Case cases[] = {{1, TJPEGPixelFormat::jf8Bit},   {4, TJPEGPixelFormat::jf8Bit},
                          {8, TJPEGPixelFormat::jf8Bit},   {15, TJPEGPixelFormat::jf24Bit},
                          {16, TJPEGPixelFormat::jf24Bit}, {24, TJPEGPixelFormat::jf24Bit},
                          {32, TJPEGPixelFormat::jf24Bit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(JpegPixelFormatForDepth(c.depth), c.format);
    }
}

}  // namespace
