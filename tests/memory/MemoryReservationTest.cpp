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
#include "WaitingThreads.h"
#include "base/Exceptions.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"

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
    ASSERT_TRUE(Eventually([&] { return WaitingThreads() == 1 || waiting.Done() || waiting.Holding(); }));
    EXPECT_EQ(WaitingThreads(), 1u);
    EXPECT_FALSE(waiting.Done());
    EXPECT_FALSE(waiting.Holding());
    EXPECT_EQ(first->Finish(), "reserved");
    ASSERT_TRUE(Eventually([&] { return waiting.Holding(); }));
    EXPECT_EQ(WaitingThreads(), 0u);
    EXPECT_EQ(waiting.Finish(), "reserved");
}

TEST(MemoryReservation, FailsWhenItIsMoreThanTheBudgetWhateverTheOthersHold)
{
    PinnedMemory budget(1000);
    // Alone and too large: fails at once.
    EXPECT_EQ(Reserving(1001).Finish(), "Out of system resources");
    // The whole budget alone fits.
    EXPECT_EQ(Reserving(1000).Finish(), "reserved");

    // Too large while another is held: fails at once too, as it would alone, instead of waiting for the other to
    // be released, so that whether it fails never depends on what else runs at the time.
    std::optional<Reserving> held(300);
    ASSERT_TRUE(Eventually([&] { return held->Holding(); }));
    Reserving tooLarge(1001);
    ASSERT_TRUE(Eventually([&] { return WaitingThreads() == 1 || tooLarge.Done(); }));
    EXPECT_TRUE(tooLarge.Done()) << "waited for another reservation";
    EXPECT_EQ(tooLarge.Finish(), "Out of system resources");
    EXPECT_EQ(WaitingThreads(), 0u);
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

// Growing never waits: it takes the bytes when the grown share fits beside the others, says no while it does not,
// and fails when the grown share is more than the budget.
TEST(MemoryReservation, GrowingTakesWhatFitsNowOrSaysNo)
{
    PinnedMemory budget(1000);
    std::optional<Reserving> other(600);
    ASSERT_TRUE(Eventually([&] { return other->Holding(); }));
    TMemoryReservation mine(300);
    // 101 more would make 701 beside the other 600; 100 make 1000.
    EXPECT_FALSE(mine.TryGrow(101));
    EXPECT_EQ(mine.Bytes(), 300u);
    EXPECT_TRUE(mine.TryGrow(100));
    EXPECT_EQ(mine.Bytes(), 400u);
    other.reset();
    // Alone: anything up to the budget fits, more never does.
    EXPECT_TRUE(mine.TryGrow(600));
    EXPECT_EQ(mine.Bytes(), 1000u);
    EXPECT_EQ(Message([&] { mine.TryGrow(1); }), "Out of system resources");
    EXPECT_EQ(mine.Bytes(), 1000u);
    // Everything grown is given back: another thread can have the whole budget.
    mine.Release();
    EXPECT_EQ(Reserving(1000).Finish(), "reserved");
}

// The steps of a job draw on its share, handed to them: what fits in the share takes nothing more from the budget
// and never waits; a step beyond the share grows it when that fits beside the others now and fails when not.
TEST(MemoryReservation, StepsDrawOnTheShareHandedToThem)
{
    PinnedMemory budget(1000);
    TMemoryReservation job(700);
    TMemoryShare share(job);
    {
        const TShareDraw file(share, 200);
        const TShareDraw decoding(share, 500);
        EXPECT_EQ(share.Left(), 0u);
        EXPECT_EQ(job.Bytes(), 700u);
        // Another thread sees only the share: 300 fit beside it.
        std::optional<Reserving> other(300);
        ASSERT_TRUE(Eventually([&] { return other->Holding() || other->Done() || WaitingThreads() > 0; }));
        EXPECT_TRUE(other->Holding());
        EXPECT_EQ(Message([&] { const TShareDraw beyond(share, 1); }), "Out of system resources");
        EXPECT_EQ(job.Bytes(), 700u);
        EXPECT_EQ(other->Finish(), "reserved");
        {
            const TShareDraw beyond(share, 300);
            EXPECT_EQ(job.Bytes(), 1000u);
        }
    }
    EXPECT_EQ(share.Left(), 1000u);

    // A share whose reservation holds nothing yet reserves at its first step, as a reservation does.
    TMemoryReservation none;
    TMemoryShare fresh(none);
    job.Release();
    {
        const TShareDraw step(fresh, 900);
        EXPECT_EQ(none.Bytes(), 900u);
    }
    EXPECT_EQ(fresh.Left(), 900u);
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
    if (!Eventually([&] { return *done || WaitingThreads() > 0; }) || !*done) {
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
    ASSERT_TRUE(Eventually([&] { return WaitingThreads() == 1 || other.Holding() || other.Done(); }));
    EXPECT_EQ(WaitingThreads(), 1u);
    first.Release();
    EXPECT_FALSE(other.Holding());
    second = TMemoryReservation();
    EXPECT_EQ(other.Finish(), "reserved");
}

}  // namespace
