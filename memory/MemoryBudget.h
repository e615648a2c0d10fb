#pragma once

#include <cstdint>
#include <string>

// How many bytes one large allocation may take without driving the machine into swap, past the process's limits
// or into its memory cgroup's killer: half the memory the kernel reports as available (the rest of the desktop,
// and the rest of the run, need theirs too), half the room left in the process's memory cgroup (a container or a
// systemd slice: the other processes there, and the rest of the run, need theirs too), and no more than the
// address-space limit. Large pictures are checked against it before they are allocated, so a picture that cannot
// fit, such as a tiny file that declares 65500 x 65500 pixels, fails at once instead of thrashing or being killed.
std::uint64_t AvailableMemoryBytes();

// Tests pin the figure to provoke the failure; 0 returns to reading it from the system.
void SetAvailableMemoryBytesForTesting(std::uint64_t bytes);

// Test seam: the figure as read from a fake tree of /proc and /sys under root, whatever is pinned.
std::uint64_t AvailableMemoryBytesUnderRootForTesting(const std::string& root);
