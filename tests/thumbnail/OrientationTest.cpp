#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "ThumbnailPixels.h"
#include "codec/JpegEncoder.h"
#include "engine/ThumbnailFile.h"
#include "files/ThumbnailName.h"
#include "graphics/TBitmap.h"
#include "thumbnail/Orientation.h"

namespace {

// The stored picture's corners.
enum Corner { TL, TR, BL, BR };

// What EXIF's orientation values mean, as the stored corners that viewers show at the top left, the top right
// and the bottom left.
struct Shown {
    Corner topLeft, topRight, bottomLeft;
};
const std::array<Shown, 9> kShown = {{
    {TL, TR, BL},  // (no value 0)
    {TL, TR, BL},  // 1 as stored
    {TR, TL, BR},  // 2 mirrored left to right
    {BR, BL, TR},  // 3 half a turn
    {BL, BR, TL},  // 4 mirrored top to bottom
    {TL, BL, TR},  // 5 mirrored along the main diagonal
    {BL, TL, BR},  // 6 stored a quarter turn anticlockwise: viewers turn it clockwise
    {BR, TR, BL},  // 7 mirrored along the other diagonal
    {TR, BR, TL},  // 8 stored a quarter turn clockwise
}};

struct Point {
    int x, y;
};

Point CornerOf(Corner c, int width, int height)
{
    return {c == TR || c == BR ? width - 1 : 0, c == BL || c == BR ? height - 1 : 0};
}

// The stored pixel behind shown pixel (x, y): the shown rows and columns run straight between the corners.
Point StoredPixel(int orientation, int x, int y, int storedWidth, int storedHeight)
{
    const Shown& s = kShown[std::size_t(orientation)];
    const Point o = CornerOf(s.topLeft, storedWidth, storedHeight);
    const Point right = CornerOf(s.topRight, storedWidth, storedHeight);
    const Point down = CornerOf(s.bottomLeft, storedWidth, storedHeight);
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    return {o.x + x * sign(right.x - o.x) + y * sign(down.x - o.x),
            o.y + x * sign(right.y - o.y) + y * sign(down.y - o.y)};
}

bool Swaps(int orientation)
{
    const Shown& s = kShown[std::size_t(orientation)];
    // The shown top edge runs down a stored column.
    return s.topLeft % 2 == s.topRight % 2;
}

TEST(Orientation, TurnsPixelsAsViewersShowThem)
{
    const int w = 5, h = 3;
    TBitmap stored;
    stored.SetPixelFormat(TPixelFormat::pfDevice);
    stored.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb*>(stored.ScanLine(y))[x] = qRgb(x, y, 7);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TBitmap shown;
        OrientBitmap(stored, orientation, shown);
        const int sw = Swaps(orientation) ? h : w;
        const int sh = Swaps(orientation) ? w : h;
        ASSERT_EQ(shown.Width(), sw);
        ASSERT_EQ(shown.Height(), sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const Point p = StoredPixel(orientation, x, y, w, h);
                EXPECT_EQ(shown.Pixel(x, y) | 0xFF000000u, qRgb(p.x, p.y, 7)) << x << "," << y;
            }
    }
}

// Quadrants of four colours on 8 x 8 blocks, so that JPEG keeps them clean: red, green, blue, white.
const QRgb kQuadrant[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(240, 240, 240)};

fixtures::JpegRecipe Quadrants(int width, int height)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height);
    recipe.quality = 100;
    recipe.hSampling = 1;
    recipe.vSampling = 1;
    recipe.pixel = [width, height](int x, int y, std::uint8_t* rgb) {
        const QRgb c = kQuadrant[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
        rgb[0] = std::uint8_t(qRed(c));
        rgb[1] = std::uint8_t(qGreen(c));
        rgb[2] = std::uint8_t(qBlue(c));
    };
    return recipe;
}

class OrientedFile : public ::testing::Test {
protected:
    std::string Write(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.path().toStdString() + "/photo" + std::to_string(count++) + ".jpg";
        fixtures::WriteFileBytes(path, bytes);
        return path;
    }
    static std::string ThumbOf(const std::string& path) { return path.substr(0, path.size() - 4) + "_thumb.JPG"; }
    QTemporaryDir dir;
    int count = 0;
};

// Without smoothing the pixels are the window's thumbnail of the stored picture, turned: the test samples the
// plainly decoded picture by the centre rule, turns it by the table above and encodes it as the window saves.
TEST_F(OrientedFile, PointSampledIsTheWindowsThumbnailTurned)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(48, 32);
    const std::vector<std::uint8_t> plain = fixtures::MakeJpeg(recipe);
    const fixtures::Decoded sample = NearestNeighbourThumbnail(fixtures::DecodeJpeg(plain), 21, 14);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string source = Write(edits::InsertAt(plain, 2, edits::ExifOrientation(orientation)));
        ThumbnailSettings settings;
        settings.size = 21;
        settings.autoOrient = true;
        MakeThumbnailFile(source, ThumbnailPath(source), settings);

        const int sw = Swaps(orientation) ? 14 : 21;
        const int sh = Swaps(orientation) ? 21 : 14;
        TBitmap expected;
        expected.SetPixelFormat(TPixelFormat::pfDevice);
        expected.SetSize(sw, sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const Point p = StoredPixel(orientation, x, y, 21, 14);
                const std::uint8_t* rgb = &sample.pixels[(std::size_t(p.y) * 21 + std::size_t(p.x)) * 3];
                reinterpret_cast<QRgb*>(expected.ScanLine(y))[x] = qRgb(rgb[0], rgb[1], rgb[2]);
            }
        EXPECT_TRUE(fixtures::ReadFileBytes(ThumbOf(source)) == EncodeJpeg(expected, 90, false));
    }
}

// Smoothed and turned: the shown quadrants have the colours of the stored quadrants the table puts there.
TEST_F(OrientedFile, SmoothAndTurned)
{
    const std::vector<std::uint8_t> plain = fixtures::MakeJpeg(Quadrants(64, 48));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string source = Write(edits::InsertAt(plain, 2, edits::ExifOrientation(orientation)));
        ThumbnailSettings settings;
        settings.size = 32;
        settings.autoOrient = true;
        settings.smooth = true;
        MakeThumbnailFile(source, ThumbnailPath(source), settings);
        const fixtures::Decoded thumb = fixtures::DecodeJpeg(fixtures::ReadFileBytes(ThumbOf(source)));
        ASSERT_EQ(thumb.width, Swaps(orientation) ? 24 : 32);
        ASSERT_EQ(thumb.height, Swaps(orientation) ? 32 : 24);
        for (const Point at :
             {Point{thumb.width / 4, thumb.height / 4}, Point{3 * thumb.width / 4, thumb.height / 4},
              Point{thumb.width / 4, 3 * thumb.height / 4}, Point{3 * thumb.width / 4, 3 * thumb.height / 4}}) {
            // Where that pixel lies in the stored picture, by the table, and that quadrant's colour.
            const int shownWidth = Swaps(orientation) ? 48 : 64;
            const int shownHeight = Swaps(orientation) ? 64 : 48;
            const Point s =
                StoredPixel(orientation, at.x * shownWidth / thumb.width, at.y * shownHeight / thumb.height, 64, 48);
            const QRgb want = kQuadrant[(s.x >= 32 ? 1 : 0) + (s.y >= 24 ? 2 : 0)];
            const std::uint8_t* got =
                &thumb.pixels[(std::size_t(at.y) * std::size_t(thumb.width) + std::size_t(at.x)) * 3];
            SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
            EXPECT_NEAR(got[0], qRed(want), 12);
            EXPECT_NEAR(got[1], qGreen(want), 12);
            EXPECT_NEAR(got[2], qBlue(want), 12);
        }
    }
}

}  // namespace
