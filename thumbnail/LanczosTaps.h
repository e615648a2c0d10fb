#pragma once

#include <cstdint>
#include <vector>

// The weights of a separable Lanczos-3 resampling of one dimension, in fixed point. Shrinking widens the
// kernel by the ratio, so that each output pixel blends the whole area it covers (no aliasing); enlarging
// keeps it at three source pixels each side, so that it interpolates.
struct LanczosTaps {
    static constexpr int kWeightBits = 14;

    // Output pixel i blends source pixels first[i] .. first[i] + count[i] - 1 (all inside the source) with
    // weights[offset[i] + k], which sum to exactly 1 << kWeightBits.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<std::int16_t> weights;
    int maxCount = 0;
};

// outSize output pixels over a source of inSize pixels whose extent, in those pixels, is inExtent (inSize
// itself, or less when the last source pixel covers only part of the picture, as libjpeg's scaled output does).
// Source pixel centres lie at j + 1/2, output pixel centres at (i + 1/2) * inExtent / outSize. Taps beyond the
// source are dropped and the rest renormalised.
LanczosTaps MakeLanczosTaps(int outSize, int inSize, double inExtent);

// The Lanczos-3 kernel: sinc(x) sinc(x / 3) within |x| < 3, else 0.
double Lanczos3(double x);
