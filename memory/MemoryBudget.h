#pragma once

#include <cstdint>
#include <string>

// How many bytes one large allocation may take without driving the machine into swap, past the process's limits
// or into its memory cgroup's killer: half the memory the kernel reports as available (the rest of the desktop,
// and the rest of the run, need theirs too), half the room left in the process's memory cgroup (a container or a
// systemd slice: the other processes there, and the rest of the run, need theirs too), and no more than the
// address-space limit. Large pictures are checked against it before they are allocated, so a picture that cannot
// fit, such as a tiny file that declares 65500 x 65500 pixels, fails at once instead of thrashing or being killed.
// Within work reserved whole (TReservedWork) on the calling thread, at least that work's share.
std::uint64_t AvailableMemoryBytes();

// The figure as the system gives it, without regard to reserved work.
std::uint64_t SystemMemoryBytes();

// The same figure as the files under root say it (/proc and /sys there): "" is the system's own, as
// AvailableMemoryBytes reads it.
std::uint64_t AvailableMemoryBytesUnder(const std::string& root);
