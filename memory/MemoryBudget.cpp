#include "memory/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "memory/CgroupMemory.h"

namespace {

// The address space the process has mapped and its resident memory that no file backs (what it allocated, which
// its memory cgroup is charged for), from /proc/self/statm; 0 when it cannot be read. Pages of the libraries come
// and go from the resident memory without being the process's own.
struct Footprint {
    std::uint64_t mapped = 0;
    std::uint64_t resident = 0;
};

Footprint ReadFootprint(const std::string& root)
{
    std::FILE* f = std::fopen((root + "/proc/self/statm").c_str(), "re");
    if (!f)
        return {};
    unsigned long long mappedPages = 0;
    unsigned long long residentPages = 0;
    unsigned long long filePages = 0;
    const bool read = std::fscanf(f, "%llu %llu %llu", &mappedPages, &residentPages, &filePages) == 3;
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0)
        return {};
    const auto page = static_cast<std::uint64_t>(pageSize);
    return {mappedPages * page, (residentPages > filePages ? residentPages - filePages : 0) * page};
}

std::uint64_t Above(std::uint64_t value, std::uint64_t base)
{
    return value > base ? value - base : 0;
}

std::uint64_t MemAvailable(const std::string& root)
{
    std::FILE* f = std::fopen((root + "/proc/meminfo").c_str(), "re");
    if (!f)
        return std::numeric_limits<std::uint64_t>::max();
    char line[256];
    std::uint64_t result = std::numeric_limits<std::uint64_t>::max();
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            result = static_cast<std::uint64_t>(kib) * 1024u;
            break;
        }
    }
    std::fclose(f);
    return result;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// start is the footprint when the process first asked: its executable, libraries, threads' stacks and malloc
// arenas. What it has taken beyond that is its own pictures, which the reservations count already; it is given
// back to the figures here, so that what other jobs hold at the moment, or what earlier jobs left mapped, changes
// nothing.
std::uint64_t Budget(const std::string& root, const std::vector<TCgroupLevel>& limitedCgroups, const Footprint& start)
{
    const Footprint now = ReadFootprint(root);
    const std::uint64_t taken = Above(now.resident, start.resident);
    const std::uint64_t available = MemAvailable(root);
    std::uint64_t bytes =
        available == std::numeric_limits<std::uint64_t>::max() ? available : SaturatingSum(available, taken) / 2;
    if (const std::optional<std::uint64_t> room = CgroupMemoryRoom(limitedCgroups))
        bytes = std::min(bytes, SaturatingSum(*room, taken) / 2);
    // The address-space limit counts everything mapped, so only what the start left of it can be had.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t cap = limit.rlim_cur;
        bytes = std::min({bytes, Above(cap, std::min(now.mapped, start.mapped)), cap});
    }
    return bytes;
}

}  // namespace

std::uint64_t SystemMemoryBytes()
{
    // Every large allocation asks, several times a photograph: walking the cgroup hierarchy each time would cost
    // more than reading a small photograph.
    static const std::vector<TCgroupLevel> limitedCgroups = LimitedCgroupLevels("");
    static const Footprint start = ReadFootprint("");
    return Budget("", limitedCgroups, start);
}
