#pragma once

#include <cstdint>
#include <vector>

// The quantization tables a JPEG file of a given quality holds, worked out from the standard's example tables and
// libjpeg's documented quality rule, not by libjpeg.
namespace fixtures {

// The example tables of ITU-T T.81 Annex K.1 and K.2, in natural (row by row) order.
extern const int kLuminance[64];
extern const int kChrominance[64];

// The zig-zag order in which a DQT segment lists a table: diagonal by diagonal, alternating direction.
std::vector<int> ZigZag();

// The DQT segment (without marker and length) of one example table scaled for a quality as libjpeg's quality
// rule does it with baseline tables: scale 5000 / q below 50, else 200 - 2q; (entry * scale + 50) / 100 kept
// within 1 and 255.
std::vector<std::uint8_t> QuantizationSegment(int id, const int* table, int quality);

}  // namespace fixtures
