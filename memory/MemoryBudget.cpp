#include "memory/MemoryBudget.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "memory/CgroupMemory.h"

namespace {

std::atomic<std::uint64_t> pinnedBytes{0};

std::uint64_t HalfMemAvailable(const std::string& root)
{
    std::FILE* f = std::fopen((root + "/proc/meminfo").c_str(), "re");
    if (!f)
        return std::numeric_limits<std::uint64_t>::max();
    char line[256];
    std::uint64_t result = std::numeric_limits<std::uint64_t>::max();
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            result = static_cast<std::uint64_t>(kib) * 1024u / 2;
            break;
        }
    }
    std::fclose(f);
    return result;
}

std::uint64_t Budget(const std::string& root, const std::vector<TCgroupLevel>& limitedCgroups)
{
    std::uint64_t bytes = HalfMemAvailable(root);
    if (const std::optional<std::uint64_t> room = CgroupMemoryRoom(limitedCgroups))
        bytes = std::min(bytes, *room / 2);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes)
        bytes = limit.rlim_cur;
    return bytes;
}

}  // namespace

std::uint64_t AvailableMemoryBytes()
{
    if (const std::uint64_t pinned = pinnedBytes.load())
        return pinned;
    // Every large allocation asks, several times a photograph: walking the cgroup hierarchy each time would cost
    // more than reading a small photograph.
    static const std::vector<TCgroupLevel> limitedCgroups = LimitedCgroupLevels("");
    return Budget("", limitedCgroups);
}

void SetAvailableMemoryBytesForTesting(std::uint64_t bytes)
{
    pinnedBytes.store(bytes);
}

std::uint64_t AvailableMemoryBytesUnderRootForTesting(const std::string& root)
{
    return Budget(root, LimitedCgroupLevels(root));
}
