#include "memory/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "memory/CgroupMemory.h"

namespace {

// The address space the process has mapped, from /proc/self/statm (pages); 0 when it cannot be read.
std::uint64_t MappedBytes(const std::string& root)
{
    std::FILE* f = std::fopen((root + "/proc/self/statm").c_str(), "re");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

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
    // The address-space limit counts everything mapped already (the libraries, each thread's stack and malloc
    // arena, the other jobs' pictures), so only what is left under it can be had.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = MappedBytes(root);
        const std::uint64_t cap = limit.rlim_cur;
        const std::uint64_t left = cap > mapped ? cap - mapped : 0;
        bytes = std::min({bytes, left, cap});
    }
    return bytes;
}

}  // namespace

std::uint64_t SystemMemoryBytes()
{
    // Every large allocation asks, several times a photograph: walking the cgroup hierarchy each time would cost
    // more than reading a small photograph.
    static const std::vector<TCgroupLevel> limitedCgroups = LimitedCgroupLevels("");
    return Budget("", limitedCgroups);
}

std::uint64_t AvailableMemoryBytesUnder(const std::string& root)
{
    return Budget(root, LimitedCgroupLevels(root));
}
