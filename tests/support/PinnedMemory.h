#pragma once

#include <cstdint>

// The memory the system offers (SystemMemoryBytes, under the budget AvailableMemoryBytes) as the code under test
// sees it, pinned while this object lives, so that a test can make a picture not fit, or fit, whatever the
// machine has. Targets that use it link with --wrap=_Z17SystemMemoryBytesv (the link option of the
// test_memory_pin library): every call the program's code makes for the figure comes here first, and goes on to
// the system's while nothing is pinned.
class PinnedMemory {
public:
    explicit PinnedMemory(std::uint64_t bytes);
    ~PinnedMemory();
    PinnedMemory(const PinnedMemory&) = delete;
    PinnedMemory& operator=(const PinnedMemory&) = delete;

    // Pins another figure while this object lives.
    void Pin(std::uint64_t bytes);

private:
    std::uint64_t previous_;
};
