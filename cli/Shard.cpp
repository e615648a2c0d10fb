#include "cli/Shard.h"

namespace {

// More parts than any cluster has machines, and small enough that K/N never overflows while it is read.
constexpr std::uint64_t kMostShards = 1000000;

std::optional<std::uint64_t> ReadNumber(const std::string& text)
{
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

std::optional<Shard> ReadShard(const std::string& text)
{
    const std::string::size_type slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> index = ReadNumber(text.substr(0, slash));
    const std::optional<std::uint64_t> count = ReadNumber(text.substr(slash + 1));
    if (!index || !count || *count == 0 || *count > kMostShards || *index >= *count)
        return std::nullopt;
    return Shard{static_cast<std::uint32_t>(*index), static_cast<std::uint32_t>(*count)};
}

std::uint32_t ShardOf(const std::string& path, std::uint32_t count)
{
    // FNV-1a: defined on bytes alone, unlike std::hash, which may differ between builds and machines.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return static_cast<std::uint32_t>(hash % count);
}
