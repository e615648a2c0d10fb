#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The memory the process can still be given before its memory cgroup (a container, a systemd slice) has the kernel
// kill it: the least room left under a limit, over the process's own cgroup and every cgroup above it, as cgroup v2
// (memory.max) and cgroup v1 (memory.limit_in_bytes) tell it. The room is the limit less what is in use, the
// inactive file cache counting as free since the kernel drops it before it kills. Files are read under root ("" for
// the machine's own /proc and /sys); empty when no limit applies or none can be read.
std::optional<std::uint64_t> CgroupMemoryRoom(const std::string& root);

// The same in two steps, for a caller that asks often: which of those cgroups have a limit is found once (where the
// process sits and which levels are limited stay as they are while it runs), their room each time.
struct TCgroupLevel {
    std::string directory;
    bool version2 = false;
};
std::vector<TCgroupLevel> LimitedCgroupLevels(const std::string& root);
std::optional<std::uint64_t> CgroupMemoryRoom(const std::vector<TCgroupLevel>& levels);
