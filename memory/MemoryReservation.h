#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

// A share of the memory budget (AvailableMemoryBytes) held for one large piece of work, such as a picture's
// decoding and its bitmap, from before the memory is allocated until after it is freed. Several threads that
// each make pictures share the budget through it: a reservation that does not fit beside those that other
// threads hold waits until they are released; only one that does not fit even with none held fails.
//
// The calling thread's own reservations are not counted: it could never release them while it waits, and a
// program that works on one thread (the window) thus checks each need alone against the budget, as one
// allocation.
//
// Inside a TReservedWork, a reservation that fits in the work's share holds nothing: the share already counts it.
class TMemoryReservation {
public:
    // Holds nothing.
    TMemoryReservation() = default;
    // Reserves bytes; waits while they do not fit beside other threads' reservations, raises EOutOfResources
    // when they do not fit and no other thread holds any.
    explicit TMemoryReservation(std::uint64_t bytes);
    ~TMemoryReservation();

    TMemoryReservation(TMemoryReservation&& other) noexcept;
    TMemoryReservation& operator=(TMemoryReservation&& other) noexcept;
    TMemoryReservation(const TMemoryReservation&) = delete;
    TMemoryReservation& operator=(const TMemoryReservation&) = delete;

    // Adds bytes to the share without waiting: false, holding what it held, when they do not fit beside other
    // threads' reservations right now; raises EOutOfResources when they do not fit and no other thread holds any.
    bool TryGrow(std::uint64_t bytes);

    // Gives the share back (and wakes the waiting reservations); then holds nothing.
    void Release() noexcept;
    std::uint64_t Bytes() const { return bytes_; }

    // How many reservations are waiting for others to be released right now.
    static std::size_t Waiting();

    // Whether bytes would fit were no other thread holding any: the test a reservation fails by, for work that
    // needs to know it could have had the memory without taking it.
    static bool FitsAlone(std::uint64_t bytes);

private:
    std::uint64_t bytes_ = 0;
    std::thread::id owner_;
};
