#include "QuantizationTables.h"

#include <algorithm>

namespace fixtures {

const int kLuminance[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
const int kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

std::vector<int> ZigZag()
{
    std::vector<int> order;
    for (int sum = 0; sum <= 14; ++sum) {
        const int first = std::max(0, sum - 7);
        const int last = std::min(7, sum);
        for (int i = first; i <= last; ++i) {
            const int row = sum % 2 == 1 ? i : sum - i;
            order.push_back(row * 8 + (sum - row));
        }
    }
    return order;
}

std::vector<std::uint8_t> QuantizationSegment(int id, const int* table, int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<std::uint8_t> segment = {static_cast<std::uint8_t>(id)};
    for (int natural : ZigZag())
        segment.push_back(static_cast<std::uint8_t>(std::clamp((table[natural] * scale + 50) / 100, 1, 255)));
    return segment;
}

}  // namespace fixtures
