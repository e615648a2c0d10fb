#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "base/Exceptions.h"
#include "codec/JpegDecoder.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "graphics/Stretch.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
#include "thumbnail/ThumbnailDecoder.h"
#include "thumbnail/ThumbnailSize.h"

// The one-pass decoding against the full decoding followed by the stretch, pixel for pixel and error for error,
// over pictures of every kind, whole, cut short and damaged, at many target sizes. The fuzz target
// one_pass_fuzzer does the same over the fuzz corpus and the kept findings.

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

// Photograph-like detail: gradients under a fine pseudo-random texture, so that every row and column differs
// and any row or column taken from the wrong place, or upsampled from the wrong neighbours, shows.
void Textured(int x, int y, std::uint8_t* samples)
{
    for (int c = 0; c < 4; ++c) {
        std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        samples[c] = static_cast<std::uint8_t>((x * 3 + y * 2 + c * 50) / 2 + (h >> 27) * 4);
    }
}

struct Picture {
    const char* name;
    int width;
    int height;
    Colour colour;
    Coding coding;
    int hSampling;  // of the first component; 0 keeps libjpeg's default (2 x 2 for colour)
    int vSampling;
    int restartRows;
};

const Picture kPictures[] = {
    {"baseline 4:2:0", 301, 203, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline 4:2:2", 157, 96, Colour::YCbCr, Coding::Baseline, 2, 1, 0},
    {"baseline 4:4:0", 96, 157, Colour::YCbCr, Coding::Baseline, 1, 2, 0},
    {"baseline 4:1:1", 203, 37, Colour::YCbCr, Coding::Baseline, 4, 1, 0},
    {"baseline 4:4:4", 101, 77, Colour::YCbCr, Coding::Baseline, 1, 1, 0},
    {"baseline 3 x 1", 100, 64, Colour::YCbCr, Coding::Baseline, 3, 1, 0},
    {"baseline restarts", 160, 120, Colour::YCbCr, Coding::Baseline, 0, 0, 1},
    {"baseline tall", 37, 700, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline one row", 300, 1, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline one column", 1, 300, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline 1 x 1", 1, 1, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline 3 wide", 3, 150, Colour::YCbCr, Coding::Baseline, 0, 0, 0},
    {"baseline 4:4:0 2 wide", 2, 150, Colour::YCbCr, Coding::Baseline, 1, 2, 0},
    {"baseline 1 x 4", 64, 150, Colour::YCbCr, Coding::Baseline, 1, 4, 0},
    {"progressive 4:2:0", 301, 203, Colour::YCbCr, Coding::Progressive, 0, 0, 0},
    {"progressive 4:4:4", 101, 77, Colour::YCbCr, Coding::Progressive, 1, 1, 0},
    {"progressive 4:4:0", 96, 157, Colour::YCbCr, Coding::Progressive, 1, 2, 0},
    {"progressive restarts", 160, 120, Colour::YCbCr, Coding::Progressive, 0, 0, 1},
    {"progressive one column", 1, 150, Colour::YCbCr, Coding::Progressive, 0, 0, 0},
    {"progressive many bands", 120, 88, Colour::YCbCr, Coding::ManyBands, 1, 1, 0},
    {"one scan per component", 150, 100, Colour::YCbCr, Coding::SeparateScans, 0, 0, 0},
    {"grey", 211, 173, Colour::Grey, Coding::Baseline, 0, 0, 0},
    {"grey progressive", 211, 173, Colour::Grey, Coding::Progressive, 0, 0, 0},
    {"RGB stored", 120, 90, Colour::RgbStored, Coding::Baseline, 1, 1, 0},
    {"CMYK", 120, 90, Colour::Cmyk, Coding::Baseline, 1, 1, 0},
    {"YCCK", 120, 90, Colour::Ycck, Coding::Baseline, 0, 0, 0},
    {"YCCK progressive", 120, 90, Colour::Ycck, Coding::Progressive, 0, 0, 0},
    {"arithmetic", 64, 48, Colour::YCbCr, Coding::Arithmetic, 0, 0, 0},
    {"two components", 64, 48, Colour::Unknown, Coding::Baseline, 1, 1, 0},
};

const Picture& Named(const std::string& name)
{
    for (const Picture& picture : kPictures)
        if (picture.name == name)
            return picture;
    ADD_FAILURE() << "no picture " << name;
    return kPictures[0];
}

Bytes Make(const Picture& picture)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(picture.width, picture.height, picture.colour, picture.coding);
    recipe.pixel = Textured;
    recipe.quality = 90;
    recipe.hSampling = picture.hSampling;
    recipe.vSampling = picture.vSampling;
    recipe.restartRows = picture.restartRows;
    return fixtures::MakeJpeg(recipe);
}

// A target bitmap and the rectangle drawn over it; painted targets hold a colour before the drawing.
struct Target {
    int width;
    int height;
    TRect rect;
    bool painted;
};

std::vector<Target> TargetsFor(int width, int height)
{
    std::vector<Target> targets;
    const int longer = std::max(width, height);
    // Shrinking, the same size, enlarging (rows and columns repeat), 1 and 0.
    for (const int n : {0, 1, 2, 7, 40, 115, longer, 2 * longer + 3}) {
        const TThumbnailSize size = ThumbnailSize(n, width, height);
        targets.push_back({size.Width, size.Height, {0, 0, size.Width, size.Height}, false});
    }
    targets.push_back({1, 33, {0, 0, 1, 33}, false});
    targets.push_back({45, 1, {0, 0, 45, 1}, false});
    // Part of the rectangle outside the target, on a target that already has pixels.
    targets.push_back({60, 50, {-13, 7, 71, 44}, true});
    targets.push_back({60, 50, {20, -30, 41, 90}, true});
    return targets;
}

struct Outcome {
    std::string error = "(no exception)";
    bool whitePending = false;
    QImage pixels;
};

TBitmap& Prepare(TBitmap& bitmap, const Target& target)
{
    bitmap.SetSize(target.width, target.height);
    if (target.painted)
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                reinterpret_cast<QRgb*>(bitmap.ScanLine(y))[x] = qRgb(x * 4, 17, y * 5);
    return bitmap;
}

Outcome Finish(const std::string& error, const TBitmap& bitmap)
{
    Outcome outcome;
    outcome.error = error;
    outcome.whitePending = bitmap.WhitePending();
    outcome.pixels = bitmap.Image().copy();
    return outcome;
}

Outcome FullDecodeAndStretch(const Bytes& file, const Target& target)
{
    TBitmap bitmap;
    Prepare(bitmap, target);
    const std::string error = Message([&] {
        TMemoryReservation reservation;
        TMemoryShare share(reservation);
        const auto decoded = DecodeJpegToBitmap(file.data(), file.size(), TJPEGPixelFormat::jf24Bit, share);
        StretchCopy(*decoded, bitmap, target.rect);
    });
    return Finish(error, bitmap);
}

Outcome OnePass(const Bytes& file, const Target& target)
{
    TBitmap bitmap;
    Prepare(bitmap, target);
    const std::string error = Message([&] { DecodeJpegOnto(file.data(), file.size(), bitmap, target.rect); });
    return Finish(error, bitmap);
}

// Returns whether both ways agree, reporting the first difference.
bool ExpectSame(const Bytes& file, const Target& target)
{
    const Outcome full = FullDecodeAndStretch(file, target);
    const Outcome one = OnePass(file, target);
    const std::string where = std::to_string(target.width) + " x " + std::to_string(target.height);
    EXPECT_EQ(one.error, full.error) << where;
    EXPECT_EQ(one.whitePending, full.whitePending) << where;
    EXPECT_EQ(one.pixels.size(), full.pixels.size()) << where;
    if (one.pixels.size() != full.pixels.size() || one.error != full.error)
        return false;
    for (int y = 0; y < full.pixels.height(); ++y)
        for (int x = 0; x < full.pixels.width(); ++x)
            if (one.pixels.pixel(x, y) != full.pixels.pixel(x, y)) {
                ADD_FAILURE() << where << ": pixel " << x << "," << y << " is " << std::hex << one.pixels.pixel(x, y)
                              << " instead of " << full.pixels.pixel(x, y);
                return false;
            }
    return true;
}

void ExpectSameAtEverySize(const Bytes& file, int width, int height)
{
    for (const Target& target : TargetsFor(width, height))
        if (!ExpectSame(file, target))
            return;
}

TEST(OnePassDecode, EveryKindOfPictureGivesTheFullDecodingsPixelsAtEverySize)
{
    int failures = 0;
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        const Bytes file = Make(picture);
        ASSERT_FALSE(file.empty());
        ExpectSameAtEverySize(file, picture.width, picture.height);
        if (FullDecodeAndStretch(file, {8, 8, {0, 0, 8, 8}, false}).error != "(no exception)")
            ++failures;
    }
    // The table holds the pictures the program refuses, so that their errors are compared too.
    EXPECT_EQ(failures, 2);
}

// Files cut short end in the source's end-of-image marker and libjpeg's recovery: grey rows below the cut,
// or for files of several scans the coefficients read so far. Cuts before the scan fail.
TEST(OnePassDecode, FilesCutShortGiveTheSamePixelsOrTheSameError)
{
    for (const char* name : {"baseline 4:2:0", "baseline restarts", "progressive 4:2:0", "grey", "grey progressive",
                             "YCCK", "baseline 4:4:0 2 wide"}) {
        const Picture& picture = Named(name);
        SCOPED_TRACE(picture.name);
        const Bytes file = Make(picture);
        for (const double fraction : {0.02, 0.1, 0.35, 0.6, 0.93, 0.999}) {
            SCOPED_TRACE(fraction);
            const Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * fraction));
            ExpectSameAtEverySize(cut, picture.width, picture.height);
        }
    }
}

// Damage inside the entropy-coded data, and markers where none belong: libjpeg warns and goes on, or fails
// at the marker; either way both decodings must see the same.
TEST(OnePassDecode, DamagedFilesGiveTheSamePixelsOrTheSameError)
{
    for (const char* name : {"baseline 4:2:0", "baseline restarts", "progressive 4:2:0", "grey", "CMYK"}) {
        const Picture& picture = Named(name);
        SCOPED_TRACE(picture.name);
        const Bytes file = Make(picture);
        const edits::Marker scan = edits::Find(file, 0xDA);
        const std::size_t data = scan.offset + scan.length;
        ASSERT_LT(data + 64, file.size());
        std::vector<Bytes> damaged;
        for (const double at : {0.1, 0.5, 0.9}) {
            Bytes flipped = file;
            const std::size_t offset = data + static_cast<std::size_t>((file.size() - 2 - data) * at);
            for (std::size_t i = 0; i < 12; ++i)
                flipped[offset + i] = static_cast<std::uint8_t>(flipped[offset + i] ^ 0x5A);
            damaged.push_back(flipped);
        }
        // A second frame header inside the data (an error when libjpeg meets it), a restart marker out of
        // order, and an end-of-image marker half way.
        const std::size_t middle = data + (file.size() - data) / 2;
        damaged.push_back(edits::InsertAt(
            file, middle, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00}));
        damaged.push_back(edits::InsertAt(file, middle, {0xFF, 0xD5}));
        damaged.push_back(edits::InsertAt(file, middle, {0xFF, 0xD9}));
        // Bytes after the end of the picture, and a marker segment that runs past the end of the file.
        damaged.push_back(edits::InsertAt(file, file.size(), {0x12, 0x34, 0xFF, 0xE1, 0x7F, 0xFF}));
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectSameAtEverySize(damaged[i], picture.width, picture.height);
        }
        EXPECT_NE(OnePass(damaged[3], {8, 8, {0, 0, 8, 8}, false}).error, "(no exception)")
            << "a second frame header is an error, so the table compares a failure after some rows";
    }
}

TEST(OnePassDecode, EmptyAndForeignDataFailAlike)
{
    for (const Bytes& file : {Bytes{}, Bytes{0xFF, 0xD8}, edits::PngSignature(), Bytes(100, 0xFF)})
        for (const Target& target : TargetsFor(10, 10))
            ExpectSame(file, target);
}

// The one pass is refused only when what it holds cannot fit: a picture whose full-size bitmap would not fit is
// still drawn, and one whose rows alone do not fit is refused at once.
TEST(OnePassDecode, APictureIsRefusedOnlyWhenThePassItselfCannotFit)
{
    // 12000 x 12000: a 432 MB full-size bitmap; one pass holds 64 rows of 48 KB and the allowance, under 5 MiB.
    const Bytes large = edits::WithDeclaredSize(Make(kPictures[0]), 12000, 12000);
    const Bytes normal = Make(kPictures[0]);
    const Target target{64, 64, {0, 0, 64, 64}, false};
    {
        const PinnedMemory pinned(std::uint64_t(256) << 20);
        EXPECT_EQ(FullDecodeAndStretch(large, target).error, "Out of system resources");
        EXPECT_EQ(OnePass(large, target).error, "(no exception)");
        EXPECT_TRUE(ExpectSame(normal, target));
    }
    {
        const PinnedMemory pinned(std::uint64_t(2) << 20);
        EXPECT_EQ(OnePass(large, target).error, "Out of system resources");
        EXPECT_EQ(OnePass(normal, target).error, "(no exception)");
    }
}

// The thumbnail path keeps no decoded bitmap; drawing a picture kept for painting still decodes it once.
TEST(OnePassDecode, DrawingOnceKeepsNoDecodedBitmap)
{
    const Bytes file = Make(kPictures[0]);
    TJPEGImage picture;
    picture.LoadFromMemory(file);
    const Target target{100, 67, {0, 0, 100, 67}, false};
    TBitmap thumbnail;
    Prepare(thumbnail, target);
    picture.DrawOnce(thumbnail.Canvas(), target.rect);
    EXPECT_EQ(picture.Bitmap(), nullptr);
    EXPECT_EQ(picture.Width(), 301);
    EXPECT_EQ(picture.Height(), 203);
    EXPECT_EQ(thumbnail.Image(), FullDecodeAndStretch(file, target).pixels);
}

// What the thumbnail of a large photograph costs in memory: the rows libjpeg works on and the thumbnail, far
// below the 18 MB that the photograph decoded whole would take.
TEST(OnePassDecode, AThumbnailOfALargePhotographNeverHoldsItDecodedWhole)
{
    constexpr int kWidth = 3000;
    constexpr int kHeight = 2000;
    constexpr std::uint64_t kDecodedBytes = std::uint64_t(kWidth) * 3 * kHeight;
    for (const Coding coding : {Coding::Baseline, Coding::Progressive}) {
        SCOPED_TRACE(coding == Coding::Baseline ? "baseline" : "progressive");
        fixtures::JpegRecipe recipe = fixtures::Recipe(kWidth, kHeight, Colour::YCbCr, coding);
        recipe.pixel = Textured;
        TJPEGImage picture;
        picture.LoadFromMemory(fixtures::MakeJpeg(recipe));
        // libjpeg keeps every coefficient of a file of several scans: 2 bytes for each of 1.5 samples a pixel.
        const std::uint64_t coefficients = coding == Coding::Progressive ? std::uint64_t(kWidth) * kHeight * 3 : 0;
        TBitmap thumbnail;
        const std::uint64_t growth =
            PeakResidentGrowth([&] { DrawThumbnail(picture, ThumbnailSettings{640}, thumbnail); });
        EXPECT_EQ(thumbnail.Width(), 640);
        EXPECT_LT(growth, coefficients + kDecodedBytes / 4);
        EXPECT_EQ(picture.Bitmap(), nullptr);
    }
}

}  // namespace
