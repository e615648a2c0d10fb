#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Eventually.h"
#include "PinnedMemory.h"
#include "base/Exceptions.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"
#include "memory/ReservedWork.h"

namespace {

// The text of the exception the action raises, or "(no exception)".
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// A reservation made on a thread of its own, with what became of it.
class Reserving {
public:
    explicit Reserving(std::uint64_t bytes)
        : thread_([this, bytes] {
              try {
                  TMemoryReservation reservation(bytes);
                  held_ = reservation.Bytes();
                  outcome_ = "reserved";
                  // Held until the test lets go, so that the others see it.
                  while (!letGo_)
                      std::this_thread::yield();
              } catch (const Exception& e) {
                  outcome_ = e.Message();
              }
              done_ = true;
          })
    {
    }
    ~Reserving() { Finish(); }

    bool Done() const { return done_; }
    bool Holding() const { return held_ != 0 && !done_; }
    std::string Finish()
    {
        letGo_ = true;
        if (thread_.joinable())
            thread_.join();
        return outcome_;
    }

private:
    std::atomic<bool> letGo_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> held_{0};
    std::string outcome_;
    std::thread thread_;
};

TEST(MemoryReservation, FitsBesideTheOthersOrWaitsUntilTheyAreReleased)
{
    PinnedMemory budget(1000);
    std::optional<Reserving> first(600);
    ASSERT_TRUE(Eventually([&] { return first->Holding(); }));

    // 600 + 400 fit the budget of 1000.
    Reserving beside(400);
    ASSERT_TRUE(Eventually([&] { return beside.Holding(); }));
    EXPECT_EQ(beside.Finish(), "reserved");

    // 600 + 600 do not: the second waits for the first.
    Reserving waiting(600);
    ASSERT_TRUE(Eventually([&] { return TMemoryReservation::Waiting() == 1 || waiting.Done() || waiting.Holding(); }));
    EXPECT_EQ(TMemoryReservation::Waiting(), 1u);
    EXPECT_FALSE(waiting.Done());
    EXPECT_FALSE(waiting.Holding());
    EXPECT_EQ(first->Finish(), "reserved");
    ASSERT_TRUE(Eventually([&] { return waiting.Holding(); }));
    EXPECT_EQ(TMemoryReservation::Waiting(), 0u);
    EXPECT_EQ(waiting.Finish(), "reserved");
}

TEST(MemoryReservation, FailsOnlyWhenItCannotFitWithNoneHeld)
{
    PinnedMemory budget(1000);
    // Alone and too large: fails at once.
    EXPECT_EQ(Reserving(1001).Finish(), "Out of system resources");
    // The whole budget alone fits.
    EXPECT_EQ(Reserving(1000).Finish(), "reserved");

    // Too large while another is held: it waits, as the budget may grow once the other is released, and fails
    // only then.
    std::optional<Reserving> held(300);
    ASSERT_TRUE(Eventually([&] { return held->Holding(); }));
    Reserving tooLarge(1500);
    ASSERT_TRUE(Eventually([&] { return TMemoryReservation::Waiting() == 1 || tooLarge.Done(); }));
    EXPECT_FALSE(tooLarge.Done()) << "failed while another reservation was held";
    held.reset();
    EXPECT_EQ(tooLarge.Finish(), "Out of system resources");
    EXPECT_EQ(TMemoryReservation::Waiting(), 0u);
}

TEST(MemoryReservation, MovedAndReleasedReservationsGiveTheirShareBackOnce)
{
    PinnedMemory budget(1000);
    TMemoryReservation moved;
    {
        TMemoryReservation original(700);
        moved = std::move(original);
        EXPECT_EQ(original.Bytes(), 0u);
    }
    EXPECT_EQ(moved.Bytes(), 700u);
    TMemoryReservation constructed(std::move(moved));
    constructed.Release();
    constructed.Release();
    // Had a share been given back twice, or not at all, another thread would now wait or be granted too much.
    EXPECT_EQ(Reserving(1000).Finish(), "reserved");
}

// Growing never waits: it takes the bytes when they fit beside the others, says no while they do not, and fails
// when they cannot fit even alone.
TEST(MemoryReservation, GrowingTakesWhatFitsNowOrSaysNo)
{
    PinnedMemory budget(1000);
    std::optional<Reserving> other(600);
    ASSERT_TRUE(Eventually([&] { return other->Holding(); }));
    TMemoryReservation mine(300);
    // The thread's own share does not count, as with any reservation it makes: 400 more do not fit beside the
    // other 600 + 1, 100 do.
    EXPECT_FALSE(mine.TryGrow(401));
    EXPECT_EQ(mine.Bytes(), 300u);
    EXPECT_TRUE(mine.TryGrow(400));
    EXPECT_EQ(mine.Bytes(), 700u);
    other.reset();
    // Alone: anything up to the budget fits, more never does.
    EXPECT_TRUE(mine.TryGrow(1000));
    EXPECT_EQ(mine.Bytes(), 1700u);
    EXPECT_EQ(Message([&] { mine.TryGrow(1001); }), "Out of system resources");
    EXPECT_EQ(mine.Bytes(), 1700u);
    // Everything grown is given back: another thread can have the whole budget.
    mine.Release();
    EXPECT_EQ(Reserving(1000).Finish(), "reserved");
}

// Inside work whose share is reserved, the steps' own reservations up to the share take nothing more, and the
// budget the steps see on that thread is at least the share; other threads see the budget as it is.
TEST(MemoryReservation, StepsOfReservedWorkDrawOnItsShare)
{
    PinnedMemory budget(1000);
    TMemoryReservation share(700);
    {
        const TReservedWork work(share);
        EXPECT_EQ(TReservedWork::CurrentBytes(), 700u);
        TMemoryReservation step(700);
        EXPECT_EQ(step.Bytes(), 0u);
        TMemoryReservation beyond(701);
        EXPECT_EQ(beyond.Bytes(), 701u);
        beyond.Release();
        // Another thread sees only the share: 300 fit beside it, as they would not beside share and step.
        std::optional<Reserving> other(300);
        ASSERT_TRUE(Eventually([&] { return other->Holding() || other->Done() || TMemoryReservation::Waiting() > 0; }));
        EXPECT_TRUE(other->Holding());
        step.Release();
        EXPECT_EQ(other->Finish(), "reserved");
        budget.Pin(500);
        EXPECT_EQ(AvailableMemoryBytes(), 700u);
        std::uint64_t elsewhere = 0;
        std::thread([&] { elsewhere = AvailableMemoryBytes(); }).join();
        EXPECT_EQ(elsewhere, 500u);
        budget.Pin(1000);
    }
    EXPECT_EQ(TReservedWork::CurrentBytes(), 0u);
    TMemoryReservation after(300);
    EXPECT_EQ(after.Bytes(), 300u);
}

// Runs work on a thread of its own and tells whether it finished without ever waiting for a reservation. A
// thread that waits for its own reservation would wait for ever: it is then left behind.
bool FinishesWithoutWaiting(std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        work();
        *done = true;
    });
    if (!Eventually([&] { return *done || TMemoryReservation::Waiting() > 0; }) || !*done) {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

// One thread never waits for itself: it checks each need alone, as a program with one thread always did. Last,
// because a thread left waiting for itself would keep its share for ever.
TEST(MemoryReservation, TheCallingThreadsOwnReservationsDoNotCount)
{
    PinnedMemory budget(1000);
    std::string outcome;
    ASSERT_TRUE(FinishesWithoutWaiting([&outcome] {
        TMemoryReservation first(800);
        TMemoryReservation second(800);
        outcome = "both reserved";
        try {
            TMemoryReservation tooLarge(1001);
            outcome = "a reservation larger than the budget was granted";
        } catch (const EOutOfResources&) {
        }
    })) << "the thread waited for its own reservation";
    EXPECT_EQ(outcome, "both reserved");

    // But another thread sees them both.
    TMemoryReservation first(800);
    TMemoryReservation second(800);
    Reserving other(300);
    ASSERT_TRUE(Eventually([&] { return TMemoryReservation::Waiting() == 1 || other.Holding() || other.Done(); }));
    EXPECT_EQ(TMemoryReservation::Waiting(), 1u);
    first.Release();
    EXPECT_FALSE(other.Holding());
    second = TMemoryReservation();
    EXPECT_EQ(other.Finish(), "reserved");
}

}  // namespace
