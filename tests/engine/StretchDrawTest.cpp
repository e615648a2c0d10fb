/*
 * Checks how a TJPEGImage is drawn stretched onto a bitmap's canvas. The source bitmap encodes
 * each pixel's position in its colour: red holds the column, green the row, and blue a fixed mark.
 * MappingOf reads a drawn thumbnail back into one source index per target column and per row, and
 * the tests compare that mapping with the centre rule and with a nearest-neighbour scaling of
 * plain libjpeg output. Further tests cover Assign sharing a bitmap's pixels and drawing onto a
 * target with no pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ThumbnailPixels.h"
#include "base/Exceptions.h"
#include "engine/TJPEGImage.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

namespace {

// 150 columns and 100 rows keep every coordinate below 256, so each fits in the single byte
// FillDistinct stores for it; a wider source would wrap, and two columns would read back alike.
constexpr int kSourceWidth = 150;
constexpr int kSourceHeight = 100;
// Every source pixel carries this blue, so a target pixel with any other blue was not copied whole
// from the source.
constexpr int kMarkBlue = 0x5A;

// Every pixel distinct: red is the column, green the row.
void FillDistinct(TBitmap& bitmap, int width, int height)
{
    // The format is set before the size so that each ScanLine row holds three bytes per pixel,
    // matching the 3 * x indexing below.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = std::uint8_t(x);
            row[3 * x + 1] = std::uint8_t(y);
            row[3 * x + 2] = kMarkBlue;
        }
    }
}

struct Mapping {
    std::vector<int> column;  // source column of each target column
    std::vector<int> row;     // source row of each target row
};

// The size is set before ClipRect is read so that the clip covers the new size and the picture is
// stretched over the whole thumbnail.
void Draw(TJPEGImage& picture, TBitmap& thumbnail, int width, int height)
{
    thumbnail.SetWidth(width);
    thumbnail.SetHeight(height);
    thumbnail.Canvas().StretchDraw(thumbnail.Canvas().ClipRect(), picture);
}

// Reads the source pixel behind every target pixel from the distinct colours, checking that each target pixel is
// one whole source pixel and that rows and columns map consistently.
Mapping MappingOf(const TBitmap& thumbnail)
{
    Mapping mapping;
    // Only the first row and column are read here; the loop below checks that every other pixel
    // agrees with them.
    for (int x = 0; x < thumbnail.Width(); ++x)
        mapping.column.push_back(qRed(thumbnail.Pixel(x, 0)));
    for (int y = 0; y < thumbnail.Height(); ++y)
        mapping.row.push_back(qGreen(thumbnail.Pixel(0, y)));
    for (int y = 0; y < thumbnail.Height(); ++y)
        for (int x = 0; x < thumbnail.Width(); ++x) {
            const QRgb pixel = thumbnail.Pixel(x, y);
            EXPECT_EQ(qBlue(pixel), kMarkBlue) << x << "," << y << " is no source pixel";
            EXPECT_EQ(qRed(pixel), mapping.column[x]) << x << "," << y;
            EXPECT_EQ(qGreen(pixel), mapping.row[y]) << x << "," << y;
            // HasFailure also counts failures from earlier sizes in the same test, so after the
            // first failure each later size stops at its first pixel instead of flooding the log.
            if (::testing::Test::HasFailure())
                return mapping;
        }
    return mapping;
}

struct Size {
    const char* name;
    int width;
    int height;
};

// Covers shrinking, an identical size, enlarging (311 columns from 150, so source columns repeat),
// opposite directions on the two axes, and single-row, single-column and 1 x 1 targets.
const Size kSizes[] = {
    {"shrink", 37, 23},    {"same size", kSourceWidth, kSourceHeight},
    {"enlarge", 311, 257}, {"shrink wide, enlarge high", 40, 230},
    {"one row", 90, 1},    {"one column", 1, 60},
    {"1 x 1", 1, 1},
};

TEST(TJPEGImageStretch, EveryThumbnailPixelIsOneWholeSourcePixelInOrder)
{
    TBitmap source;
    FillDistinct(source, kSourceWidth, kSourceHeight);
    TJPEGImage picture;
    picture.Assign(source);
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.name);
        TBitmap thumbnail;
        Draw(picture, thumbnail, size.width, size.height);
        const Mapping mapping = MappingOf(thumbnail);
        ExpectSpansInOrder(mapping.column, kSourceWidth);
        ExpectSpansInOrder(mapping.row, kSourceHeight);
        // The choice among such mappings: the source pixel under each thumbnail pixel's centre.
        EXPECT_EQ(mapping.column, CentreMapping(size.width, kSourceWidth));
        // Under the centre rule, column 0 of the 37-wide shrink has its centre at 0.5 * 150 / 37 ≈
        // 2.03 source columns, so it shows source column 2.
        EXPECT_EQ(mapping.row, CentreMapping(size.height, kSourceHeight));
    }
}

// The thumbnail of a JPEG file is plain libjpeg's decoding of it, scaled by that mapping.
TEST(TJPEGImageStretch, ADecodedPictureIsDrawnByTheSameRule)
{
    fixtures::JpegRecipe recipe;
    recipe.width = kSourceWidth;
    recipe.height = kSourceHeight;
    recipe.coding = fixtures::Coding::Progressive;
    const std::vector<std::uint8_t> file = fixtures::MakeJpeg(recipe);
    // Plain libjpeg decoding of the same bytes is the reference for the thumbnail.
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(file);
    TJPEGImage picture;
    picture.LoadFromMemory(file);
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.name);
        TBitmap thumbnail;
        Draw(picture, thumbnail, size.width, size.height);
        ExpectPixelsEqual(thumbnail, NearestNeighbourThumbnail(decoded, size.width, size.height));
    }
}

TEST(TJPEGImageStretch, AssignTakesTheBitmapOverAndSharesItsPixels)
{
    fixtures::JpegRecipe recipe;
    recipe.coding = fixtures::Coding::Progressive;
    TJPEGImage picture;
    picture.LoadFromMemory(fixtures::MakeJpeg(recipe));
    // The picture is decoded first, so Assign has to replace an existing decoded bitmap.
    picture.DIBNeeded();
    TBitmap source;
    FillDistinct(source, 30, 20);
    picture.Assign(source);
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 20);
    EXPECT_FALSE(picture.Empty());
    // Assign keeps the progressive flag of the file loaded earlier, although the pixels now come
    // from the bitmap.
    EXPECT_TRUE(picture.ProgressiveEncoding());
    ASSERT_NE(picture.Bitmap(), nullptr);
    EXPECT_NE(picture.Bitmap(), &source);
    // The picture holds a TBitmap object of its own, yet both objects point at the same pixel
    // memory.
    EXPECT_EQ(picture.Bitmap()->Image().constBits(), source.Image().constBits());
    EXPECT_EQ(picture.Bitmap()->PixelFormat(), TPixelFormat::pf24bit);
}

TEST(TJPEGImageStretch, ATargetWithoutPixelsStillDecodes)
{
    struct Case {
        const char* name;
        fixtures::Coding coding;
        std::string message;
    };
    // For a target with no pixels, a baseline file still decodes and leaves a bitmap, while an
    // arithmetic-coded one throws this message and leaves none.
    const Case cases[] = {
        {"baseline", fixtures::Coding::Baseline, "(no exception)"},
        {"arithmetic", fixtures::Coding::Arithmetic, "JPEG error #1"},
    };
    for (const Case& c : cases)
        for (const auto& size : {std::pair{0, 0}, std::pair{10, 0}, std::pair{0, 10}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
            fixtures::JpegRecipe recipe;
            recipe.coding = c.coding;
            TJPEGImage picture;
            picture.LoadFromMemory(fixtures::MakeJpeg(recipe));
            TBitmap thumbnail;
            thumbnail.SetWidth(size.first);
            thumbnail.SetHeight(size.second);
            std::string message = "(no exception)";
            try {
                thumbnail.Canvas().StretchDraw(thumbnail.Canvas().ClipRect(), picture);
            } catch (const Exception& e) {
                message = e.Message();
            }
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(picture.Bitmap() != nullptr, c.message == "(no exception)");
            // In either case the zero-area target stays without pixels.
            EXPECT_FALSE(thumbnail.HasPixels());
        }
}

}  // namespace
