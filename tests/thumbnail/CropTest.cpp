#include <gtest/gtest.h>

#include <QRgb>
#include <QTemporaryDir>
#include <array>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "ThumbnailPixels.h"
#include "codec/JpegEncoder.h"
#include "engine/ThumbnailFile.h"
#include "graphics/TBitmap.h"
#include "thumbnail/AttentionCrop.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailPlan.h"

namespace {

std::string Describe(const TThumbnailBox& box, int width, int height)
{
    return box.Text() + " of " + std::to_string(width) + "x" + std::to_string(height);
}

struct FitCase {
    TThumbnailBox box;
    int width, height;
    int fitWidth, fitHeight;
};

// Worked by hand: the side that meets its box side first gets it, the other is scaled by the same ratio and
// rounded to the nearest. A square box is the plain size's thumbnail (the last rows are the plain size table's).
const FitCase kFits[] = {
    {TThumbnailBox::Of(300, 200), 4000, 3000, 267, 200},  // 200 / 3000 x 4000 = 266.7
    {TThumbnailBox::Of(300, 200), 3000, 2000, 300, 200},  // the box's own ratio
    {TThumbnailBox::Of(300, 200), 1000, 200, 300, 60},    {TThumbnailBox::Of(100, 400), 800, 600, 100, 75},
    {TThumbnailBox::Of(300, 200), 320, 240, 267, 200},  // shrunk to fit
    {TThumbnailBox::Of(1000, 1000), 320, 240, 1000, 750}, {TThumbnailBox::Of(128, 128), 4000, 3000, 128, 96},
    {TThumbnailBox::Of(128, 128), 3000, 4000, 96, 128},   {TThumbnailBox::Of(640, 640), 1280, 853, 640, 426},
    {TThumbnailBox::Of(640, 640), 1280, 855, 640, 428},   {TThumbnailBox::Of(115, 115), 4102, 2051, 115, 58},
    {TThumbnailBox::Of(1, 1), 65535, 32768, 1, 1},        {TThumbnailBox::Of(1, 1), 65535, 32767, 1, 0},
};

TEST(BoxSize, FitsInsideTheBox)
{
    for (const FitCase& c : kFits) {
        SCOPED_TRACE(Describe(c.box, c.width, c.height));
        const TThumbnailPlan plan = PlanThumbnail(c.box, TCrop::None, true, c.width, c.height, false);
        EXPECT_EQ(plan.scaled.Width, c.fitWidth);
        EXPECT_EQ(plan.scaled.Height, c.fitHeight);
        EXPECT_FALSE(plan.cropped);
        EXPECT_EQ(plan.kept, (TRect{0, 0, c.fitWidth, c.fitHeight}));
        // Turned a quarter, the box applies to the sides as shown: the stored sides are the shown ones exchanged.
        const TThumbnailPlan turned = PlanThumbnail(c.box, TCrop::None, true, c.height, c.width, true);
        EXPECT_EQ(turned.scaled.Width, c.fitHeight);
        EXPECT_EQ(turned.scaled.Height, c.fitWidth);
    }
}

TEST(BoxSize, ASquareBoxIsThePlainSize)
{
    for (const int n : {1, 64, 115, 128, 200, 256, 640, 1000, 1600})
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{4000, 3000},
                                                                   {3000, 4000},
                                                                   {2000, 2000},
                                                                   {1280, 853},
                                                                   {853, 1280},
                                                                   {6000, 4000},
                                                                   {4102, 2051},
                                                                   {768, 579},
                                                                   {6400, 10},
                                                                   {1, 2000},
                                                                   {333, 777},
                                                                   {65535, 32767}}) {
            SCOPED_TRACE(Describe(TThumbnailBox::Of(n, n), w, h));
            for (const bool enlarge : {true, false})
                for (const bool swapped : {false, true}) {
                    const TThumbnailSize plain = StoredThumbnailSize(n, enlarge, w, h, swapped);
                    const TThumbnailPlan box =
                        PlanThumbnail(TThumbnailBox::Of(n, n), TCrop::None, enlarge, w, h, swapped);
                    EXPECT_EQ(box.scaled.Width, plain.Width);
                    EXPECT_EQ(box.scaled.Height, plain.Height);
                }
        }
}

TEST(BoxSize, WithoutEnlargingAPictureWithinTheBoxKeepsItsSize)
{
    const TThumbnailPlan within = PlanThumbnail(TThumbnailBox::Of(300, 200), TCrop::None, false, 280, 190, false);
    EXPECT_EQ(within.scaled.Width, 280);
    EXPECT_EQ(within.scaled.Height, 190);
    // 320 is wider than the box: shrunk as with enlarging.
    const TThumbnailPlan wider = PlanThumbnail(TThumbnailBox::Of(300, 200), TCrop::None, false, 320, 240, false);
    EXPECT_EQ(wider.scaled.Width, 267);
    EXPECT_EQ(wider.scaled.Height, 200);
}

struct CropCase {
    TThumbnailBox box;
    bool enlarge;
    int width, height;  // stored
    bool swapped;
    int scaledWidth, scaledHeight;  // stored
    TRect kept;                     // as shown
};

// Worked by hand: scaled to cover the box, the excess cut evenly, the odd pixel on the right or at the bottom.
const CropCase kCrops[] = {
    {TThumbnailBox::Of(200, 200), true, 600, 400, false, 300, 200, {50, 0, 250, 200}},
    {TThumbnailBox::Of(200, 200), true, 400, 600, false, 200, 300, {0, 50, 200, 250}},
    {TThumbnailBox::Longer(200), true, 600, 400, false, 300, 200, {50, 0, 250, 200}},
    {TThumbnailBox::Of(300, 100), true, 600, 400, false, 300, 200, {0, 50, 300, 150}},
    {TThumbnailBox::Of(256, 256), true, 6000, 4000, false, 384, 256, {64, 0, 320, 256}},
    {TThumbnailBox::Of(100, 100), true, 330, 200, false, 165, 100, {32, 0, 132, 100}},
    {TThumbnailBox::Of(1000, 500), true, 400, 300, false, 1000, 750, {0, 125, 1000, 625}},
    // Turned a quarter: the shown 400 x 600 covers 200 x 100 at 200 x 300.
    {TThumbnailBox::Of(200, 100), true, 600, 400, true, 300, 200, {0, 100, 200, 200}},
    // Without enlarging, a picture the cover would enlarge keeps its size and what it has of the box.
    {TThumbnailBox::Of(200, 200), false, 150, 100, false, 150, 100, {0, 0, 150, 100}},
    {TThumbnailBox::Of(200, 200), false, 300, 100, false, 300, 100, {50, 0, 250, 100}},
    {TThumbnailBox::Of(200, 200), false, 600, 400, false, 300, 200, {50, 0, 250, 200}},
};

TEST(BoxSize, ACropCoversTheBoxAndKeepsItsCentre)
{
    for (const CropCase& c : kCrops) {
        SCOPED_TRACE(Describe(c.box, c.width, c.height) + (c.swapped ? " swapped" : ""));
        for (const TCrop crop : {TCrop::Centre, TCrop::Attention}) {
            const TThumbnailPlan plan = PlanThumbnail(c.box, crop, c.enlarge, c.width, c.height, c.swapped);
            EXPECT_TRUE(plan.cropped);
            EXPECT_EQ(plan.scaled.Width, c.scaledWidth);
            EXPECT_EQ(plan.scaled.Height, c.scaledHeight);
            EXPECT_EQ(plan.kept, c.kept);
        }
    }
    // A size below 1 has no box: the plain rule's sides, uncropped.
    const TThumbnailPlan zero = PlanThumbnail(TThumbnailBox::Longer(0), TCrop::Centre, true, 600, 400, false);
    EXPECT_FALSE(zero.cropped);
    EXPECT_EQ(zero.scaled.Width, 0);
}

// The stored pixel OrientBitmap shows at (x, y), written out for each orientation: where the shown top left
// corner comes from and the stored step of one shown pixel right and down.
struct Walk {
    int originX, originY;  // in units of (width - 1, height - 1)
    int rightX, rightY;
    int downX, downY;
};
const std::array<Walk, 9> kWalks = {{
    {0, 0, 1, 0, 0, 1},
    {0, 0, 1, 0, 0, 1},
    {1, 0, -1, 0, 0, 1},
    {1, 1, -1, 0, 0, -1},
    {0, 1, 1, 0, 0, -1},
    {0, 0, 0, 1, 1, 0},
    {0, 1, 0, -1, 1, 0},
    {1, 1, 0, -1, -1, 0},
    {1, 0, 0, 1, -1, 0},
}};

TEST(BoxSize, TheStoredRectangleIsWhatTheShownOneShows)
{
    const int w = 30;
    const int h = 20;
    // Orientation 6 by hand: shown (x, y) is stored (y, 19 - x).
    EXPECT_EQ(StoredRect({2, 5, 12, 25}, 6, w, h), (TRect{5, 8, 25, 18}));
    EXPECT_EQ(StoredRect({2, 5, 12, 15}, 1, w, h), (TRect{2, 5, 12, 15}));
    EXPECT_EQ(StoredRect({2, 5, 12, 15}, 3, w, h), (TRect{18, 5, 28, 15}));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Walk& walk = kWalks[std::size_t(orientation)];
        const bool swapped = orientation >= 5;
        const TRect shown = swapped ? TRect{3, 4, 11, 27} : TRect{4, 3, 27, 11};
        const TRect stored = StoredRect(shown, orientation, w, h);
        EXPECT_EQ(stored.Width() * stored.Height(), shown.Width() * shown.Height());
        for (int y = shown.Top; y < shown.Bottom; ++y)
            for (int x = shown.Left; x < shown.Right; ++x) {
                const int sx = walk.originX * (w - 1) + x * walk.rightX + y * walk.downX;
                const int sy = walk.originY * (h - 1) + x * walk.rightY + y * walk.downY;
                ASSERT_TRUE(sx >= stored.Left && sx < stored.Right && sy >= stored.Top && sy < stored.Bottom)
                    << x << "," << y << " comes from " << sx << "," << sy;
            }
    }
}

enum class Where { TopLeft, TopRight, BottomLeft, BottomRight };

void Flat(TBitmap& bitmap, int width, int height, QRgb colour)
{
    bitmap.SetPixelFormat(TPixelFormat::pfDevice);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<QRgb*>(bitmap.ScanLine(y))[x] = colour;
}

// A grey picture whose only detail, a black and white chequer of 4-pixel squares, fills size x size in one corner.
void DetailIn(TBitmap& bitmap, Where where, int width, int height, int size)
{
    Flat(bitmap, width, height, qRgb(128, 128, 128));
    const bool right = where == Where::TopRight || where == Where::BottomRight;
    const bool bottom = where == Where::BottomLeft || where == Where::BottomRight;
    for (int y = bottom ? height - size : 0; y < (bottom ? height : size); ++y)
        for (int x = right ? width - size : 0; x < (right ? width : size); ++x)
            reinterpret_cast<QRgb*>(bitmap.ScanLine(y))[x] = (x / 4 + y / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

TEST(Attention, KeepsTheCornerWithTheDetail)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{300, 200}, {200, 300}, {260, 240}})
        for (const Where where : {Where::TopLeft, Where::TopRight, Where::BottomLeft, Where::BottomRight}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " corner " + std::to_string(int(where)));
            TBitmap picture;
            DetailIn(picture, where, w, h, 40);
            const TRect window = AttentionWindow(picture, 200, 200);
            EXPECT_EQ(window.Width(), 200);
            EXPECT_EQ(window.Height(), 200);
            const bool right = where == Where::TopRight || where == Where::BottomRight;
            const bool bottom = where == Where::BottomLeft || where == Where::BottomRight;
            // Only the window flush with that corner holds all of the detail.
            EXPECT_EQ(window.Left, right ? w - 200 : 0);
            EXPECT_EQ(window.Top, bottom ? h - 200 : 0);
        }
}

TEST(Attention, APlainPictureIsCutAsTheCentreCrop)
{
    TBitmap plain;
    Flat(plain, 301, 200, qRgb(90, 140, 200));
    EXPECT_EQ(AttentionWindow(plain, 200, 200), (TRect{50, 0, 250, 200}));
    Flat(plain, 200, 333, qRgb(10, 10, 10));
    EXPECT_EQ(AttentionWindow(plain, 200, 120), (TRect{0, 106, 200, 226}));
    // A fine even texture over all of it, as sand or a lawn seen from afar: as much everywhere.
    TBitmap sky;
    Flat(sky, 300, 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            reinterpret_cast<QRgb*>(sky.ScanLine(y))[x] =
                (x / 2 + y / 2) % 2 ? qRgb(150, 150, 140) : qRgb(110, 110, 100);
    const TRect window = AttentionWindow(sky, 200, 200);
    EXPECT_NEAR(window.Left, 50, 3);
    EXPECT_EQ(window.Top, 0);
    // A pebble on the sand near the edge adds less than a sixty-fourth: still the centre.
    reinterpret_cast<QRgb*>(sky.ScanLine(100))[3] = qRgb(0, 0, 0);
    EXPECT_NEAR(AttentionWindow(sky, 200, 200).Left, 50, 3);
}

// Two flat parts of about equal lightness, so that only the colour scores: the skin-coloured or the strongly
// saturated third at one end is kept whole (within the sixty-fourth that counts as equal: one column).
TEST(Attention, KeepsSkinAndSaturatedColour)
{
    struct Case {
        const char* name;
        QRgb left, right;
        bool onTheLeft;
    };
    const Case cases[] = {
        {"saturated red on the left", qRgb(255, 0, 0), qRgb(127, 127, 127), true},
        {"saturated red on the right", qRgb(127, 127, 127), qRgb(255, 0, 0), false},
        {"skin on the right", qRgb(160, 160, 160), qRgb(200, 150, 130), false},
        {"skin on the left", qRgb(200, 150, 130), qRgb(160, 160, 160), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap picture;
        Flat(picture, 300, 200, c.onTheLeft ? c.right : c.left);
        for (int y = 0; y < 200; ++y)
            for (int x = c.onTheLeft ? 0 : 200; x < (c.onTheLeft ? 100 : 300); ++x)
                reinterpret_cast<QRgb*>(picture.ScanLine(y))[x] = c.onTheLeft ? c.left : c.right;
        const int left = AttentionWindow(picture, 200, 200).Left;
        if (c.onTheLeft)
            EXPECT_LE(left, 1);
        else
            EXPECT_GE(left, 99);
    }
}

class CropFile : public ::testing::Test {
protected:
    std::string Write(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.path().toStdString() + "/photo" + std::to_string(count++) + ".jpg";
        fixtures::WriteFileBytes(path, bytes);
        return path;
    }
    std::string Out() const { return dir.path().toStdString() + "/out.jpg"; }
    QTemporaryDir dir;
    int count = 0;
};

// A centre crop without smooth is the window's sampling of the kept part: the plainly decoded picture sampled by
// the centre rule at the covering size, turned by the orientation table, and cut where the table above says.
TEST_F(CropFile, ACentreCropIsTheWindowsSamplingOfTheKeptPart)
{
    const std::vector<std::uint8_t> plain = fixtures::MakeJpeg(fixtures::Recipe(96, 64));
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(plain);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool swapped = orientation >= 5;
        // Box 40 x 30. As shown 96 x 64 covers it at 45 x 30, kept from x 2; as shown 64 x 96 at 40 x 60, kept from
        // y 15. Stored, the covering thumbnail is 45 x 30 or 60 x 40.
        const int coverW = swapped ? 60 : 45;
        const int coverH = swapped ? 40 : 30;
        const TRect kept = swapped ? TRect{0, 15, 40, 45} : TRect{2, 0, 42, 30};
        const fixtures::Decoded cover = NearestNeighbourThumbnail(decoded, coverW, coverH);
        TBitmap expected;
        Flat(expected, 40, 30, 0);
        const Walk& walk = kWalks[std::size_t(orientation)];
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int sx = kept.Left + x;
                const int sy = kept.Top + y;
                const int px = walk.originX * (coverW - 1) + sx * walk.rightX + sy * walk.downX;
                const int py = walk.originY * (coverH - 1) + sx * walk.rightY + sy * walk.downY;
                const std::uint8_t* rgb = &cover.pixels[(std::size_t(py) * std::size_t(coverW) + std::size_t(px)) * 3];
                reinterpret_cast<QRgb*>(expected.ScanLine(y))[x] = qRgb(rgb[0], rgb[1], rgb[2]);
            }
        const std::string source = Write(edits::InsertAt(plain, 2, edits::ExifOrientation(orientation)));
        ThumbnailSettings settings;
        settings.autoOrient = true;
        settings.crop = TCrop::Centre;
        const std::vector<ThumbnailResult> results =
            MakeThumbnailFiles(source, {{TThumbnailBox::Of(40, 30), Out()}}, settings);
        ASSERT_FALSE(results.front().failure);
        EXPECT_EQ(results.front().made.width, 40);
        EXPECT_EQ(results.front().made.height, 30);
        EXPECT_TRUE(fixtures::ReadFileBytes(Out()) == EncodeJpeg(expected, 90, false));
    }
}

// A smooth crop is the smooth thumbnail of the whole picture at the covering size, cut.
TEST_F(CropFile, ASmoothCentreCropIsTheCoveringThumbnailCut)
{
    const std::vector<std::uint8_t> plain = fixtures::MakeJpeg(fixtures::Recipe(330, 200));
    TBitmap cover;
    DecodeSmoothThumbnail(plain.data(), plain.size(), 165, 100, cover);
    TBitmap expected;
    Flat(expected, 100, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            reinterpret_cast<QRgb*>(expected.ScanLine(y))[x] = reinterpret_cast<const QRgb*>(cover.ScanLine(y))[32 + x];
    ThumbnailSettings settings;
    settings.smooth = true;
    settings.crop = TCrop::Centre;
    const std::string source = Write(plain);
    const std::vector<ThumbnailResult> results =
        MakeThumbnailFiles(source, {{TThumbnailBox::Of(100, 100), Out()}}, settings);
    ASSERT_FALSE(results.front().failure);
    EXPECT_TRUE(fixtures::ReadFileBytes(Out()) == EncodeJpeg(expected, 90, false));
}

// A photograph whose only detail is in its bottom right corner: both paths keep that corner.
TEST_F(CropFile, AnAttentionCropKeepsTheDetailOnBothPaths)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(240, 160);
    recipe.quality = 100;
    recipe.pixel = [](int x, int y, std::uint8_t* rgb) {
        const bool detail = x >= 192 && y >= 112 && (x / 8 + y / 8) % 2 == 1;
        rgb[0] = rgb[1] = rgb[2] = detail ? 250 : 128;
    };
    const std::vector<std::uint8_t> plain = fixtures::MakeJpeg(recipe);
    const fixtures::Decoded cover = NearestNeighbourThumbnail(fixtures::DecodeJpeg(plain), 150, 100);
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "exact");
        ThumbnailSettings settings;
        settings.smooth = smooth;
        settings.crop = TCrop::Attention;
        const std::string source = Write(plain);
        const std::vector<ThumbnailResult> results =
            MakeThumbnailFiles(source, {{TThumbnailBox::Longer(100), Out()}}, settings);
        ASSERT_FALSE(results.front().failure);
        const fixtures::Decoded thumb = fixtures::DecodeJpeg(fixtures::ReadFileBytes(Out()));
        ASSERT_EQ(thumb.width, 100);
        ASSERT_EQ(thumb.height, 100);
        // The chequer covers x from 120 of the covering 150, y from 70: in the kept right part x from 70.
        int bright = 0;
        for (int y = 70; y < 100; ++y)
            for (int x = 70; x < 100; ++x)
                bright += thumb.pixels[(std::size_t(y) * 100 + std::size_t(x)) * 3] > 190 ? 1 : 0;
        EXPECT_GT(bright, 300) << "the chequer's white squares are missing";
        if (smooth)
            continue;
        // Exactly the covering thumbnail's right part, as the window samples it.
        TBitmap expected;
        Flat(expected, 100, 100, 0);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const std::uint8_t* rgb = &cover.pixels[(std::size_t(y) * 150 + std::size_t(50 + x)) * 3];
                reinterpret_cast<QRgb*>(expected.ScanLine(y))[x] = qRgb(rgb[0], rgb[1], rgb[2]);
            }
        EXPECT_TRUE(fixtures::ReadFileBytes(Out()) == EncodeJpeg(expected, 90, false));
    }
}

}  // namespace
