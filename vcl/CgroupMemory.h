#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The memory the process can still be given before its memory cgroup (a container, a systemd slice) has the kernel
// kill it: the least room left under a limit, over the process's own cgroup and every cgroup above it, as cgroup v2
// (memory.max) and cgroup v1 (memory.limit_in_bytes) tell it. The room is the limit less what is in use, the
// inactive file cache counting as free since the kernel drops it before it kills. Files are read under root ("" for
// the machine's own /proc and /sys); empty when no limit applies or none can be read.
std::optional<std::uint64_t> CgroupMemoryRoom(const std::string& root);
