#pragma once

#include <cstdint>

// value rounded up to a whole number of multiples: the bytes of padded rows, blocks and sample groups.
constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
