#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "engine/TJPEGImage.h"
#include "graphics/TBitmap.h"
#include "thumbnail/SmoothThumbnail.h"

namespace {

using fixtures::Coding;
using fixtures::Colour;

void Smooth(const std::vector<std::uint8_t>& file, int width, int height, TBitmap& thumbnail)
{
    DecodeSmoothThumbnail(file.data(), file.size(), width, height, thumbnail);
}

fixtures::JpegRecipe Checkerboard(int width, int height)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height, Colour::Grey);
    recipe.quality = 100;
    recipe.pixel = [](int x, int y, std::uint8_t* s) { s[0] = (x + y) % 2 ? 255 : 0; };
    return recipe;
}

double Mean(const fixtures::Decoded& d)
{
    double sum = 0;
    for (const std::uint8_t v : d.pixels)
        sum += v;
    return sum / double(d.pixels.size());
}

struct CheckerCase {
    const char* label;
    int width, height, thumbWidth, thumbHeight;
};

// Sides of 8 x 8 blocks that change smoothly, so that the area average is a fair expectation: red across,
// green down, blue along the diagonal (inks for CMYK and YCCK, black constant).
fixtures::JpegRecipe SmoothPicture(fixtures::JpegRecipe recipe)
{
    const int w = recipe.width, h = recipe.height;
    const bool inks = recipe.colour == Colour::Cmyk || recipe.colour == Colour::Ycck;
    recipe.pixel = [w, h, inks](int x, int y, std::uint8_t* s) {
        s[0] = std::uint8_t(20 + 210 * x / (w - 1));
        s[1] = std::uint8_t(30 + 200 * y / (h - 1));
        s[2] = std::uint8_t(40 + 180 * (x + y) / (w + h - 2));
        if (inks)
            s[3] = 40;
    };
    return recipe;
}

// A one-pixel checkerboard has nothing a thumbnail can show: it must shrink to flat grey (point sampling shows
// black or white), whether libjpeg shrinks it (1/8 here) or only the filter does.
TEST(SmoothThumbnail, CheckerboardBecomesFlatGrey)
{
    const CheckerCase cases[] = {
        {"shrunk by libjpeg, then filtered", 512, 384, 64, 48},
        {"filtered only", 120, 90, 64, 48},
        {"odd ratio", 333, 101, 100, 30},
    };
    for (const CheckerCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> file = fixtures::MakeJpeg(Checkerboard(c.width, c.height));
        const double mean = Mean(fixtures::DecodeJpeg(file, JCS_GRAYSCALE));
        TBitmap thumb;
        Smooth(file, c.thumbWidth, c.thumbHeight, thumb);
        ASSERT_EQ(thumb.Width(), c.thumbWidth);
        ASSERT_EQ(thumb.Height(), c.thumbHeight);
        int worst = 0;
        int edgeWorst = 0;
        for (int y = 0; y < c.thumbHeight; ++y)
            for (int x = 0; x < c.thumbWidth; ++x)
                (x == c.thumbWidth - 1 || y == c.thumbHeight - 1 ? edgeWorst : worst) =
                    std::max(x == c.thumbWidth - 1 || y == c.thumbHeight - 1 ? edgeWorst : worst,
                             int(std::lround(std::fabs(qGreen(thumb.Pixel(x, y)) - mean))));
        EXPECT_LE(worst, 6) << "mean " << mean;
        // Where the picture's edge cuts a JPEG block, the encoder's padding leaves some of the pattern in the
        // block's lower frequencies.
        EXPECT_LE(edgeWorst, 16) << "mean " << mean;
    }
}

// A zone plate: rings whose frequency rises with the radius, r / 2048 cycles per pixel at radius r. Beyond
// radius 1.5 x size they are more than three times finer than the thumbnail can show: they must become grey, not the
// coarse false rings point sampling makes (which keeps their full contrast). libjpeg's 1/8 decoding, a block
// average, leaves a trace of them, a fifth of their contrast at most; on average they are gone.
TEST(SmoothThumbnail, ZonePlateFineRingsBecomeFlatGrey)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(2048, 2048, Colour::Grey);
    recipe.quality = 100;
    recipe.pixel = [](int x, int y, std::uint8_t* s) {
        const double dx = x - 1023.5, dy = y - 1023.5;
        s[0] = std::uint8_t(std::lround(127.5 + 127.0 * std::cos(3.14159265358979 * (dx * dx + dy * dy) / 2048)));
    };
    const std::vector<std::uint8_t> file = fixtures::MakeJpeg(recipe);
    for (const int size : {128, 200}) {
        SCOPED_TRACE(size);
        TBitmap thumb;
        Smooth(file, size, size, thumb);
        const double scale = 2048.0 / size;
        int checked = 0;
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double r = std::hypot((x + 0.5) * scale - 1024, (y + 0.5) * scale - 1024);
                if (r < 1.5 * size || r > 960)
                    continue;
                ++checked;
                const double off = std::fabs(qGreen(thumb.Pixel(x, y)) - 127.5);
                worst = std::max(worst, int(std::lround(off)));
                sum += off;
            }
        ASSERT_GT(checked, size * size / 4);
        EXPECT_LE(worst, 25);
        EXPECT_LE(sum / checked, 4.0);
    }
}

// The average of the decoded picture over the area thumbnail pixel (x, y) covers, partly covered source pixels
// counted by the part covered.
double AreaAverage(const fixtures::Decoded& d, int channel, int x, int y, int thumbWidth, int thumbHeight)
{
    const double x0 = double(x) * d.width / thumbWidth, x1 = double(x + 1) * d.width / thumbWidth;
    const double y0 = double(y) * d.height / thumbHeight, y1 = double(y + 1) * d.height / thumbHeight;
    double sum = 0, area = 0;
    for (int sy = int(y0); sy < int(std::ceil(y1)); ++sy)
        for (int sx = int(x0); sx < int(std::ceil(x1)); ++sx) {
            const double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                             (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
            sum += w * d.pixels[(std::size_t(sy) * std::size_t(d.width) + std::size_t(sx)) * std::size_t(d.components) +
                                std::size_t(channel)];
            area += w;
        }
    return sum / area;
}

struct GradientCase {
    const char* label;
    fixtures::JpegRecipe recipe;
    int thumbWidth, thumbHeight;
};

// A smooth picture keeps, pixel for pixel, the average of the area each thumbnail pixel covers.
TEST(SmoothThumbnail, GradientKeepsItsAreaAverage)
{
    const GradientCase cases[] = {
        {"baseline, 1/4 then filtered", SmoothPicture(fixtures::Recipe(400, 300)), 90, 68},
        {"progressive", SmoothPicture(fixtures::Recipe(400, 300, Colour::YCbCr, Coding::Progressive)), 90, 68},
        {"grey, filtered only", SmoothPicture(fixtures::Recipe(160, 120, Colour::Grey)), 100, 75},
        {"CMYK", SmoothPicture(fixtures::Recipe(256, 192, Colour::Cmyk)), 64, 48},
        {"YCCK", SmoothPicture(fixtures::Recipe(256, 192, Colour::Ycck)), 64, 48},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> file = fixtures::MakeJpeg(c.recipe);
        // The window's own decoding of the file, as plain libjpeg gives it (CMYK converted as the window does).
        TJPEGImage picture;
        picture.LoadFromMemory(file);
        picture.DIBNeeded();
        const TBitmap& full = *picture.Bitmap();
        fixtures::Decoded source;
        source.width = full.Width();
        source.height = full.Height();
        source.components = 3;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x) {
                const QRgb p = full.Pixel(x, y);
                source.pixels.insert(source.pixels.end(),
                                     {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
            }
        TBitmap thumb;
        Smooth(file, c.thumbWidth, c.thumbHeight, thumb);
        double worst = 0;
        for (int y = 0; y < c.thumbHeight; ++y)
            for (int x = 0; x < c.thumbWidth; ++x) {
                const QRgb p = thumb.Pixel(x, y);
                const int got[3] = {qRed(p), qGreen(p), qBlue(p)};
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::fabs(got[channel] -
                                                      AreaAverage(source, channel, x, y, c.thumbWidth, c.thumbHeight)));
            }
        EXPECT_LE(worst, 3.0);
    }
}

// Grey photographs are decoded as grey, not through the window's palette, and stay exactly grey.
TEST(SmoothThumbnail, GreyStaysGrey)
{
    for (const Coding coding : {Coding::Baseline, Coding::Progressive}) {
        const std::vector<std::uint8_t> file =
            fixtures::MakeJpeg(SmoothPicture(fixtures::Recipe(300, 200, Colour::Grey, coding)));
        const fixtures::Decoded grey = fixtures::DecodeJpeg(file, JCS_GRAYSCALE);
        TBitmap thumb;
        Smooth(file, 150, 100, thumb);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x) {
                const QRgb p = thumb.Pixel(x, y);
                ASSERT_EQ(qRed(p), qGreen(p)) << x << "," << y;
                ASSERT_EQ(qBlue(p), qGreen(p)) << x << "," << y;
                // At half size each pixel is close to its 2 x 2 block of the grey decoding.
                const double block = (grey.pixels[std::size_t(2 * y) * 300 + std::size_t(2 * x)] +
                                      grey.pixels[std::size_t(2 * y) * 300 + std::size_t(2 * x + 1)] +
                                      grey.pixels[std::size_t(2 * y + 1) * 300 + std::size_t(2 * x)] +
                                      grey.pixels[std::size_t(2 * y + 1) * 300 + std::size_t(2 * x + 1)]) /
                                     4.0;
                ASSERT_NEAR(qGreen(p), block, 3.0) << x << "," << y;
            }
    }
}

// Enlarging interpolates: a ramp rising by 6 per source pixel, four times as wide, rises by about 1.5 per
// pixel, where repeating pixels would rise in steps of 6.
TEST(SmoothThumbnail, EnlargingInterpolates)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(40, 16, Colour::Grey);
    recipe.quality = 100;
    recipe.pixel = [](int x, int, std::uint8_t* s) { s[0] = std::uint8_t(10 + 6 * x); };
    TBitmap thumb;
    Smooth(fixtures::MakeJpeg(recipe), 160, 64, thumb);
    for (int y = 0; y < 64; ++y)
        for (int x = 13; x < 147; ++x) {
            const int step = qGreen(thumb.Pixel(x, y)) - qGreen(thumb.Pixel(x - 1, y));
            ASSERT_GE(step, 0) << x << "," << y;
            ASSERT_LE(step, 3) << x << "," << y;
        }
}

// Arithmetic coding, which the window refuses, is decoded: a file and its Huffman-coded twin hold the same
// coefficients, so their thumbnails are the same pixels, in colour and in grey.
TEST(SmoothThumbnail, ArithmeticCodingDecodesAsItsHuffmanTwin)
{
    for (const Colour colour : {Colour::YCbCr, Colour::Grey}) {
        SCOPED_TRACE(colour == Colour::Grey ? "grey" : "colour");
        fixtures::JpegRecipe recipe = SmoothPicture(fixtures::Recipe(96, 64, colour));
        TBitmap huffman;
        Smooth(fixtures::MakeJpeg(recipe), 30, 20, huffman);
        recipe.coding = Coding::Arithmetic;
        TBitmap arithmetic;
        Smooth(fixtures::MakeJpeg(recipe), 30, 20, arithmetic);
        ASSERT_EQ(arithmetic.Width(), 30);
        ASSERT_EQ(arithmetic.Height(), 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(arithmetic.Pixel(x, y), huffman.Pixel(x, y)) << x << "," << y;
    }
}

}  // namespace
