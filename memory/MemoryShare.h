#pragma once

#include <cstdint>

class TMemoryReservation;

// What one piece of work may hold, handed to each of its steps: the work's reservation, out of which every step
// draws what it holds while it holds it. A job reserves all its steps will hold before it begins, so that its steps
// never wait for other jobs (a job waiting for room while holding its own share could wait for ever beside another
// doing the same) and never fail for what other jobs happen to hold at the moment.
class TMemoryShare {
public:
    // Draws on reservation, which must outlive the share. A reservation that holds nothing yet is made when the
    // first step draws, waiting for room as any reservation does: work that holds nothing else, such as decoding a
    // picture to show it, reserves no more than its steps ask for.
    explicit TMemoryShare(TMemoryReservation& reservation);
    TMemoryShare(const TMemoryShare&) = delete;
    TMemoryShare& operator=(const TMemoryShare&) = delete;

    // The share's size, and what its steps do not hold right now.
    std::uint64_t Bytes() const;
    std::uint64_t Left() const;

private:
    friend class TShareDraw;
    TMemoryReservation& reservation_;
    std::uint64_t drawn_ = 0;
};

// Bytes one step holds out of a share, from before it allocates them until it has freed them. A step that asks for
// more than the share has left (the work's reckoning fell short) adds the rest to the share when it fits beside
// the other work now, without waiting, and raises EOutOfResources when it does not.
class TShareDraw {
public:
    TShareDraw(TMemoryShare& share, std::uint64_t bytes);
    ~TShareDraw();
    TShareDraw(const TShareDraw&) = delete;
    TShareDraw& operator=(const TShareDraw&) = delete;

    std::uint64_t Bytes() const { return bytes_; }

private:
    TMemoryShare& share_;
    std::uint64_t bytes_;
};
