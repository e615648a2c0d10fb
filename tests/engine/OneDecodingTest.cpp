#include <gtest/gtest.h>

#include <QRgb>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "DecompressionStarts.h"
#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "PinnedMemory.h"
#include "engine/ThumbnailFile.h"
#include "graphics/TBitmap.h"
#include "thumbnail/ThumbnailSettings.h"

// Several thumbnails of a photograph from one decoding: libjpeg starts decompressing once for all of them (counted
// through the link-time wrap of jpeg_start_decompress), and each thumbnail gets the pixels a run for it alone gives.

namespace {

std::atomic<int>& starts = DecompressionStarts();

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;

// A budget every machine meets, so that the memory guard never decides.
constexpr std::uint64_t kBudget = std::uint64_t(16) << 30;

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<QRgb> rgb;
};

Pixels PixelsOf(const TBitmap& bitmap)
{
    Pixels pixels{bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            pixels.rgb.push_back(bitmap.Pixel(x, y) | 0xFF000000u);
    return pixels;
}

struct Differences {
    double mean = 0;
    int largest = 0;
};

// How far apart the channels of two pictures of the same sides are.
Differences Compare(const Pixels& a, const Pixels& b)
{
    Differences d;
    long long total = 0;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        for (const int shift : {0, 8, 16}) {
            const int difference = std::abs(int(a.rgb[i] >> shift & 0xFF) - int(b.rgb[i] >> shift & 0xFF));
            total += difference;
            d.largest = std::max(d.largest, difference);
        }
    d.mean = a.rgb.empty() ? 0 : double(total) / double(3 * a.rgb.size());
    return d;
}

// Fine detail everywhere, so that a thumbnail sampled or filtered from other rows or columns than its own
// differs by tens of levels.
fixtures::JpegRecipe Detailed(int width, int height, Coding coding)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height, fixtures::Colour::YCbCr, coding);
    recipe.pixel = [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 7 + y);
        rgb[1] = static_cast<std::uint8_t>(y * 5 + (x / 3) * 11);
        rgb[2] = static_cast<std::uint8_t>((x ^ y) * 3);
    };
    return recipe;
}

struct DecodingCase {
    const char* label;
    Coding coding;
    bool smooth;
    bool autoOrient;
};

const DecodingCase kCases[] = {
    {"exact, baseline", Coding::Baseline, false, false},
    {"exact, progressive", Coding::Progressive, false, false},
    {"exact, turned", Coding::Baseline, false, true},
    {"smooth, baseline", Coding::Baseline, true, false},
    {"smooth, progressive", Coding::Progressive, true, false},
    {"smooth, turned", Coding::Baseline, true, true},
};

class OneDecoding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    const PinnedMemory pinned{kBudget};
    QTemporaryDir dir;
};

}  // namespace

TEST_F(OneDecoding, SeveralSizesStartLibjpegOnceAndGetTheirOwnPixels)
{
    // The largest size in the middle, so that nothing may take the first for the largest.
    const std::vector<int> sizes = {150, 600, 97};
    for (const DecodingCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // 1000 x 700 as stored, shown a quarter turn: smooth decodings of the smaller sizes alone shrink in libjpeg
        // by more than the largest's lets them.
        const std::string source = Path("photo.jpg");
        fixtures::WriteFileBytes(
            source, edits::InsertAt(fixtures::MakeJpeg(Detailed(1000, 700, c.coding)), 2, edits::ExifOrientation(6)));
        ThumbnailSettings settings;
        settings.smooth = c.smooth;
        settings.autoOrient = c.autoOrient;

        std::vector<Pixels> together;
        std::vector<ThumbnailRequest> requests;
        for (const int size : sizes)
            requests.push_back({TThumbnailBox::Longer(size), Path("together-" + std::to_string(size) + ".jpg")});
        starts = 0;
        const std::vector<ThumbnailResult> results = MakeThumbnailFiles(
            source, requests, settings, [&](TBitmap& shown) { together.push_back(PixelsOf(shown)); });
        EXPECT_EQ(starts, 1);
        ASSERT_EQ(results.size(), sizes.size());
        ASSERT_EQ(together.size(), sizes.size());

        for (std::size_t k = 0; k < sizes.size(); ++k) {
            SCOPED_TRACE(sizes[k]);
            EXPECT_FALSE(results[k].failure);
            settings.size = sizes[k];
            std::vector<Pixels> alone;
            starts = 0;
            const std::string path = Path("alone-" + std::to_string(sizes[k]) + ".jpg");
            const ThumbnailOutcome made =
                MakeThumbnailFile(source, path, settings, [&](TBitmap& shown) { alone.push_back(PixelsOf(shown)); });
            EXPECT_EQ(starts, 1);
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_EQ(results[k].made.width, made.width);
            EXPECT_EQ(results[k].made.height, made.height);
            // The longer side as shown is the size asked for.
            EXPECT_EQ(std::max(made.width, made.height), sizes[k]);
            EXPECT_EQ(made.width < made.height, c.autoOrient);
            ASSERT_EQ(together[k].width, alone[0].width);
            ASSERT_EQ(together[k].height, alone[0].height);
            if (!c.smooth || sizes[k] == 600) {
                EXPECT_TRUE(together[k].rgb == alone[0].rgb)
                    << "largest difference " << Compare(together[k], alone[0]).largest;
                // The same pixels give the same file.
                EXPECT_EQ(fixtures::ReadFileBytes(requests[k].path), fixtures::ReadFileBytes(path));
            } else {
                // Filtered from rows libjpeg shrank less, which lets less of the detail through as false patterns:
                // the same picture within a couple of levels, a few more where the detail is finest.
                const Differences d = Compare(together[k], alone[0]);
                EXPECT_LE(d.mean, 2.0);
                EXPECT_LE(d.largest, 24);
            }
        }
    }
}
