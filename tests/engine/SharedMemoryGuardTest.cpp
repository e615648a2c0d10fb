#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Eventually.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "WaitingThreads.h"
#include "engine/TJPEGImage.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryReservation.h"

namespace {

// What an 800 x 600 colour decoding is counted at: the 24-bit bitmap, libjpeg's rows, and the allowance.
constexpr std::uint64_t kDecodingBytes = 2400 * 600 + 800 * 4 * 64 + (1 << 20);
// One such decoding fits, two do not.
constexpr std::uint64_t kBudget = kDecodingBytes * 3 / 2;

struct ReleaseCase {
    const char* label;
    std::function<void(std::unique_ptr<TJPEGImage>& picture)> release;
};

// Pictures decoded on several threads share the memory guard: a decoding that does not fit beside another
// thread's waits until that picture lets its pixels go, then goes ahead.
TEST(SharedMemoryGuard, ADecodingWaitsForAnotherThreadsPictureToLetGo)
{
    const std::vector<std::uint8_t> file = fixtures::MakeJpeg(fixtures::Recipe(800, 600));
    const std::vector<std::uint8_t> small = fixtures::MakeJpeg(fixtures::Recipe(8, 6));
    const ReleaseCase cases[] = {
        {"the picture takes over a bitmap", [](auto& picture) { picture->Assign(TBitmap()); }},
        {"the picture loads another file", [&](auto& picture) { picture->LoadFromMemory(small); }},
        {"the picture is destroyed", [](auto& picture) { picture.reset(); }},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const PinnedMemory pinned(kBudget);
        auto first = std::make_unique<TJPEGImage>();
        first->LoadFromMemory(file);
        first->DIBNeeded();

        std::atomic<bool> decoded{false};
        std::string failure = "(no exception)";
        TJPEGImage second;
        second.LoadFromMemory(file);
        std::thread other([&] {
            failure = Message([&] { second.DIBNeeded(); });
            decoded = true;
        });
        ASSERT_TRUE(Eventually([&] { return WaitingThreads() == 1 || decoded; }));
        EXPECT_EQ(WaitingThreads(), 1u);
        EXPECT_FALSE(decoded) << "decoded beside the other thread's picture";
        c.release(first);
        other.join();
        EXPECT_EQ(failure, "(no exception)");
        ASSERT_NE(second.Bitmap(), nullptr);
        EXPECT_EQ(second.Bitmap()->Width(), 800);
        EXPECT_EQ(WaitingThreads(), 0u);
    }
}

// The window decodes on one thread, and a picture it keeps (the splash) never makes the next one wait or fail:
// each decoding is checked alone against the budget, as it always was. Run on a thread of its own, so that a
// thread waiting for itself fails the test instead of holding it for ever.
TEST(SharedMemoryGuard, OneThreadChecksEachDecodingAlone)
{
    const std::vector<std::uint8_t> file = fixtures::MakeJpeg(fixtures::Recipe(800, 600));
    const PinnedMemory pinned(kBudget);
    auto outcome = std::make_shared<std::string>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread window([file, outcome, done] {
        TJPEGImage kept;
        kept.LoadFromMemory(file);
        kept.DIBNeeded();
        TJPEGImage next;
        next.LoadFromMemory(file);
        *outcome = Message([&] { next.DIBNeeded(); });
        *done = true;
    });
    ASSERT_TRUE(Eventually([&] { return *done || WaitingThreads() > 0; }));
    if (!*done) {
        window.detach();
        FAIL() << "the second decoding waits for the first one on its own thread";
    }
    window.join();
    EXPECT_EQ(*outcome, "(no exception)");

    const PinnedMemory tooLittle(kDecodingBytes - 1);
    TJPEGImage third;
    third.LoadFromMemory(file);
    EXPECT_EQ(Message([&] { third.DIBNeeded(); }), "Out of system resources");
}

}  // namespace
