#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One of count parts of a run's files, so that count tasks on as many machines make every file exactly once.
// A file's part depends on nothing but the bytes of its path as listed: the same on every machine, in any order
// of the arguments and with any number of jobs.
struct Shard {
    std::uint32_t index = 0;  // 0 .. count - 1
    std::uint32_t count = 1;
};

// "K/N" with 0 <= K < N, both plain decimal numbers; nothing else.
std::optional<Shard> ReadShard(const std::string& text);

// The part a path falls in: the 64-bit FNV-1a hash of its bytes, modulo count.
std::uint32_t ShardOf(const std::string& path, std::uint32_t count);
