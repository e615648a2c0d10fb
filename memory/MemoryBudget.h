#pragma once

#include <cstdint>
#include <string>

// How many bytes one large allocation may take without driving the machine into swap, past the process's limits
// or into its memory cgroup's killer: half the memory the kernel reports as available (the rest of the desktop,
// and the rest of the run, need theirs too), half the room left in the process's memory cgroup (a container or a
// systemd slice: the other processes there, and the rest of the run, need theirs too), and no more than what the
// address-space limit leaves beside the executable, the libraries and the threads' stacks and malloc arenas. The
// memory the process has taken since it first asked (its pictures, which reservations count) counts as room, so
// that the figure depends on the limits and the rest of the system, not on what the process's jobs hold at the
// moment. Large pictures are checked against it before they are allocated, so a picture that cannot fit, such as a
// tiny file that declares 65500 x 65500 pixels, fails at once instead of thrashing or being killed.
std::uint64_t AvailableMemoryBytes();

// The figure as the system gives it.
std::uint64_t SystemMemoryBytes();
