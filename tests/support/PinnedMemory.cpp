#include "PinnedMemory.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> pinnedBytes{0};

}  // namespace

extern "C" std::uint64_t __real__Z17SystemMemoryBytesv();

extern "C" std::uint64_t __wrap__Z17SystemMemoryBytesv()
{
    if (const std::uint64_t pinned = pinnedBytes.load())
        return pinned;
    return __real__Z17SystemMemoryBytesv();
}

PinnedMemory::PinnedMemory(std::uint64_t bytes) : previous_(pinnedBytes.exchange(bytes)) {}

PinnedMemory::~PinnedMemory()
{
    pinnedBytes.store(previous_);
}

void PinnedMemory::Pin(std::uint64_t bytes)
{
    pinnedBytes.store(bytes);
}
