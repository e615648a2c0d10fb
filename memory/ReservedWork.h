#pragma once

#include <cstdint>

class TMemoryReservation;

// A piece of work whose memory was reserved whole before it began (a command-line job: the file's bytes, the
// decoding, the thumbnail and its encoding), for as long as the object lives on the thread that made it. The
// steps of that work still check their own needs as they go, but against the share reserved for them: a
// reservation the thread makes that fits in the share takes nothing more from the budget and never waits (it
// would wait for its own share otherwise, or, beside another job doing the same, for ever), and
// AvailableMemoryBytes answers at least the share on this thread, since what other threads have allocated in
// the meantime was already counted when the share was granted.
class TReservedWork {
public:
    explicit TReservedWork(const TMemoryReservation& share);
    ~TReservedWork();
    TReservedWork(const TReservedWork&) = delete;
    TReservedWork& operator=(const TReservedWork&) = delete;

    // The share of the innermost work running on the calling thread; 0 outside any.
    static std::uint64_t CurrentBytes();

private:
    std::uint64_t previous_;
};
