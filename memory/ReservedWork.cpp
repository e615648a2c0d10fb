/*
 * Keeps the innermost work's share per thread; each TReservedWork saves the value it replaces and
 * puts it back when destroyed.
 */
#include "memory/ReservedWork.h"

#include "memory/MemoryReservation.h"

namespace {

thread_local std::uint64_t currentBytes = 0;

}  // namespace

TReservedWork::TReservedWork(const TMemoryReservation& share) : previous_(currentBytes)
{
    currentBytes = share.Bytes();
}

TReservedWork::~TReservedWork()
{
    currentBytes = previous_;
}

std::uint64_t TReservedWork::CurrentBytes()
{
    return currentBytes;
}
