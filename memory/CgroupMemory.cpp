#include "memory/CgroupMemory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// Where a hierarchy is mounted and which of its files say what.
struct Hierarchy {
    const char* mount;
    const char* limitFile;
    const char* usageFile;
    const char* inactiveFileKey;  // in memory.stat, counted over the cgroup and those below it as the usage is
};

constexpr Hierarchy kVersion2{"/sys/fs/cgroup", "memory.max", "memory.current", "inactive_file"};
constexpr Hierarchy kVersion1{"/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
                              "total_inactive_file"};

// cgroup v1 shows a limit never set as the largest page-aligned counter, 9223372036854771712: no limit at all.
constexpr std::uint64_t kUnlimited = std::uint64_t(1) << 62;

// A decimal number of bytes; empty for anything else ("max", a negative or too large number, nothing).
std::optional<std::uint64_t> ParseBytes(const std::string& word)
{
    if (word.empty() || word.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The words of a small file, read through the C library as the other figures are.
std::vector<std::string> ReadWords(const std::string& path)
{
    std::vector<std::string> words;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return words;
    char word[64];
    while (std::fscanf(f, "%63s", word) == 1)
        words.emplace_back(word);
    std::fclose(f);
    return words;
}

std::optional<std::uint64_t> ReadBytes(const std::string& path)
{
    const std::vector<std::string> words = ReadWords(path);
    if (words.empty())
        return std::nullopt;
    return ParseBytes(words.front());
}

std::optional<std::uint64_t> ReadStat(const std::string& path, const std::string& key)
{
    const std::vector<std::string> words = ReadWords(path);
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == key)
            return ParseBytes(words[i + 1]);
    }
    return std::nullopt;
}

// The levels of the cgroup at path and of those above it that have a limit. Levels that do not exist are passed
// over: inside a container the hierarchy's root is often the container's own cgroup, while /proc/self/cgroup names
// it by its path on the host.
void AddLimitedLevels(const std::string& root, const Hierarchy& hierarchy, const std::string& path,
                      std::vector<TCgroupLevel>& levels)
{
    std::vector<std::string> parts;
    std::istringstream components(path);
    for (std::string part; std::getline(components, part, '/');) {
        if (part == "..")
            return;  // outside this cgroup namespace: nothing above it can be seen
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    for (std::size_t depth = parts.size() + 1; depth-- > 0;) {
        std::string dir = root + hierarchy.mount;
        for (std::size_t i = 0; i < depth; ++i)
            dir += "/" + parts[i];
        const std::optional<std::uint64_t> limit = ReadBytes(dir + "/" + hierarchy.limitFile);
        if (limit && *limit < kUnlimited)
            levels.push_back({dir, &hierarchy == &kVersion2});
    }
}

}  // namespace

std::vector<TCgroupLevel> LimitedCgroupLevels(const std::string& root)
{
    // Lines "hierarchy-ID:controllers:path"; cgroup v2's has ID 0 and no controllers.
    std::vector<TCgroupLevel> levels;
    std::FILE* membership = std::fopen((root + "/proc/self/cgroup").c_str(), "re");
    if (!membership)
        return levels;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, membership)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty())
            AddLimitedLevels(root, kVersion2, path, levels);
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            AddLimitedLevels(root, kVersion1, path, levels);
    }
    std::fclose(membership);
    return levels;
}

std::optional<std::uint64_t> CgroupMemoryRoom(const std::vector<TCgroupLevel>& levels)
{
    std::optional<std::uint64_t> least;
    for (const TCgroupLevel& level : levels) {
        const Hierarchy& hierarchy = level.version2 ? kVersion2 : kVersion1;
        const std::optional<std::uint64_t> limit = ReadBytes(level.directory + "/" + hierarchy.limitFile);
        if (!limit || *limit >= kUnlimited)
            continue;
        const std::uint64_t usage = ReadBytes(level.directory + "/" + hierarchy.usageFile).value_or(0);
        const std::uint64_t inactiveFiles =
            ReadStat(level.directory + "/memory.stat", hierarchy.inactiveFileKey).value_or(0);
        const std::uint64_t inUse = usage > inactiveFiles ? usage - inactiveFiles : 0;
        const std::uint64_t room = *limit > inUse ? *limit - inUse : 0;
        least = std::min(least.value_or(room), room);
    }
    return least;
}

std::optional<std::uint64_t> CgroupMemoryRoom(const std::string& root)
{
    return CgroupMemoryRoom(LimitedCgroupLevels(root));
}
