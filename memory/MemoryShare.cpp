/*
 * Counts what the steps of one piece of work hold against its reservation: each TShareDraw adds
 * its bytes to the drawn total while it lives, first growing the reservation, or making it, when
 * they exceed what is left.
 */
#include "memory/MemoryShare.h"

#include "base/Exceptions.h"
#include "memory/MemoryReservation.h"

TMemoryShare::TMemoryShare(TMemoryReservation& reservation) : reservation_(reservation) {}

std::uint64_t TMemoryShare::Bytes() const
{
    return reservation_.Bytes();
}

std::uint64_t TMemoryShare::Left() const
{
    return reservation_.Bytes() > drawn_ ? reservation_.Bytes() - drawn_ : 0;
}

TShareDraw::TShareDraw(TMemoryShare& share, std::uint64_t bytes) : share_(share), bytes_(bytes)
{
    const std::uint64_t left = share.Left();
    // Example: a share of 100 bytes with 80 drawn makes a draw of 50 grow the reservation by 30.
    if (bytes > left) {
        if (share.reservation_.Bytes() == 0)
            share.reservation_ = TMemoryReservation(bytes);
        else if (!share.reservation_.TryGrow(bytes - left))
            throw EOutOfResources();
    }
    share.drawn_ += bytes;
}

TShareDraw::~TShareDraw()
{
    share_.drawn_ -= bytes_;
}
