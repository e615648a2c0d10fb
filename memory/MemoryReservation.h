#pragma once

#include <cstdint>
#include <thread>

// A share of the memory budget (AvailableMemoryBytes) held for one large piece of work, such as a picture's
// decoding and its bitmap, from before the memory is allocated until after it is freed. Several threads that
// each make pictures share the budget through it: a reservation that does not fit beside those that other
// threads hold waits until they are released; one larger than the budget fails at once. Whether a piece of work
// is refused thus follows from the budget and its own need alone, never from what other work holds at the moment.
//
// The calling thread's other reservations are not counted: it could never release them while it waits, and a
// program that works on one thread (the window) thus checks each need alone against the budget, as one
// allocation. Steps inside a piece of work draw on its reservation through a TMemoryShare.
class TMemoryReservation {
public:
    // Holds nothing.
    TMemoryReservation() = default;
    // Reserves bytes; waits while they do not fit beside other threads' reservations, raises EOutOfResources
    // when they are more than the budget.
    explicit TMemoryReservation(std::uint64_t bytes);
    ~TMemoryReservation();

    TMemoryReservation(TMemoryReservation&& other) noexcept;
    TMemoryReservation& operator=(TMemoryReservation&& other) noexcept;
    TMemoryReservation(const TMemoryReservation&) = delete;
    TMemoryReservation& operator=(const TMemoryReservation&) = delete;

    // Adds bytes to the share without waiting: false, holding what it held, when the grown share does not fit
    // beside other threads' reservations right now; raises EOutOfResources when it is more than the budget.
    bool TryGrow(std::uint64_t bytes);

    // Gives the share back (and wakes the waiting reservations); then holds nothing.
    void Release() noexcept;
    std::uint64_t Bytes() const { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
    std::thread::id owner_;
};
