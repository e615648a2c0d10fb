#include <gtest/gtest.h>

#include "PinnedMemory.h"

#include <cstddef>
#include <cstdint>

#include "memory/MemoryBudget.h"
#include "memory/PixelBlocks.h"
#include "graphics/TBitmap.h"

namespace {

constexpr std::size_t kLarge = kPixelBlockThreshold + 4096;

// A 24-bit bitmap of at least the block threshold: 3000 rows of 4000 pixels, 36 MB.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

class PixelBlocks : public ::testing::Test {
protected:
    void TearDown() override { KeepPixelBlocks(0); }

    PinnedMemory pinned{std::uint64_t(1) << 30};
};

const std::uint8_t* PixelsOfNewBitmap(bool white)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    if (white)
        bitmap.SetSize(kWidth, kHeight);
    else
        bitmap.SetSizeUnfilled(kWidth, kHeight);
    const std::uint8_t* pixels = bitmap.ScanLine(0);
    // Marks the block, so that a bitmap that gets it again shows whether it was made white.
    bitmap.ScanLine(kHeight / 2)[0] = 7;
    return pixels;
}

}  // namespace

TEST_F(PixelBlocks, AKeptBlockGoesToTheNextRequestOfAboutItsSize)
{
    KeepPixelBlocks(1);
    void* first = TakePixelBlock(kLarge);
    ASSERT_NE(first, nullptr);
    GivePixelBlock(first);
    void* again = TakePixelBlock(kLarge - 100);
    EXPECT_EQ(again, first) << "a kept block serves a request a little smaller";
    GivePixelBlock(again);

    void* larger = TakePixelBlock(3 * kLarge);
    EXPECT_NE(larger, first) << "a block under the size asked for is never handed out";
    GivePixelBlock(larger);
    void* smaller = TakePixelBlock(kLarge);
    EXPECT_NE(smaller, larger) << "a block of more than twice the size asked for stays out of use";
    GivePixelBlock(smaller);

    // Of two blocks given back while one is kept, the first is the one kept.
    void* a = TakePixelBlock(kLarge);
    void* b = TakePixelBlock(kLarge);
    GivePixelBlock(a);
    GivePixelBlock(b);
    void* kept = TakePixelBlock(kLarge);
    EXPECT_EQ(kept, a);
    GivePixelBlock(kept);
}

TEST_F(PixelBlocks, ALargeBitmapTakesOverTheLastOnesPixelsAndIsStillWhiteWhenItShouldBe)
{
    KeepPixelBlocks(1);
    const std::uint8_t* first = PixelsOfNewBitmap(false);
    TBitmap white;
    white.SetPixelFormat(TPixelFormat::pf24bit);
    white.SetSize(kWidth, kHeight);
    EXPECT_EQ(white.ScanLine(0), first) << "the freed pixels are used again";
    EXPECT_EQ(white.Pixel(0, kHeight / 2), qRgb(255, 255, 255)) << "what the last bitmap left is painted over";
    EXPECT_EQ(white.Pixel(kWidth - 1, kHeight - 1), qRgb(255, 255, 255));
}
