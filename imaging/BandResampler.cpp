/*
 * Scales an image with separable Lanczos filtering while its rows arrive in bands. Input rows go
 * into a ring buffer, and each time more arrive, RowsArrived produces every output row whose
 * vertical taps are all present. An output row is first blended vertically in 32-bit sums, which
 * are narrowed to 16-bit rows. It is then filtered horizontally into the bitmap's 32-bit pixels.
 */
#include "imaging/BandResampler.h"

#include <QRgb>
#include <algorithm>

#include "graphics/TBitmap.h"

namespace {

// The vertical pass keeps this many fraction bits in its 16-bit rows: a sample of 255 with the kernel's
// overshoot stays far below 32767.
constexpr int kBlendBits = 6;
constexpr int kVerticalShift = LanczosTaps::kWeightBits - kBlendBits;
// These are both passes' weight bits plus the blend bits left by the vertical pass, removed in one
// step by Clamp.
constexpr int kHorizontalShift = LanczosTaps::kWeightBits + kBlendBits;

inline std::uint8_t Clamp(std::int32_t sum)
{
    // Adding half of the divisor rounds to nearest. The result is clamped because negative kernel
    // lobes can overshoot 0..255.
    const std::int32_t v = (sum + (1 << (kHorizontalShift - 1))) >> kHorizontalShift;
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Simple loops over whole rows, which the compiler turns into vector code.
void AddWeighted(std::int32_t* sums, const std::uint8_t* row, std::int32_t weight, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        sums[i] += weight * row[i];
}

void SetWeighted(std::int32_t* sums, const std::uint8_t* row, std::int32_t weight, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        sums[i] = weight * row[i];
}

void Narrow(std::int16_t* out, const std::int32_t* sums, std::size_t n)
{
    // This is a rounding shift down to kBlendBits fraction bits: with weights summing to one unit,
    // a sample of 200 becomes 200 × 64 = 12800.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>((sums[i] + (1 << (kVerticalShift - 1))) >> kVerticalShift);
}

template <int Channels>
void FilterColumns(const std::int16_t* in, const LanczosTaps& taps, QRgb* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::int16_t* w = &taps.weights[static_cast<std::size_t>(taps.offset[x])];
        const std::int16_t* p = in + std::size_t(taps.first[x]) * Channels;
        const int count = taps.count[x];
        std::int32_t s0 = 0, s1 = 0, s2 = 0;
        for (int k = 0; k < count; ++k, p += Channels) {
            s0 += std::int32_t(w[k]) * p[0];
            if (Channels == 3) {
                s1 += std::int32_t(w[k]) * p[1];
                s2 += std::int32_t(w[k]) * p[2];
            }
        }
        if (Channels == 1) {
            const std::uint8_t v = Clamp(s0);
            out[x] = qRgb(v, v, v);
        } else {
            out[x] = qRgb(Clamp(s0), Clamp(s1), Clamp(s2));
        }
    }
}

}  // namespace

BandResampler::BandResampler(int inWidth, int inHeight, double extentX, double extentY, int channels, int band,
                             TBitmap& output)
    : inWidth_(inWidth),
      channels_(channels),
      rowBytes_(std::size_t(inWidth) * std::size_t(channels)),
      columns_(MakeLanczosTaps(output.Width(), inWidth, extentX)),
      rows_(MakeLanczosTaps(output.Height(), inHeight, extentY)),
      output_(output)
{
    // The rows an output row still waits for are fewer than its taps; a band more arrives at once.
    ringRows_ = rows_.maxCount + band;
    ring_.resize(rowBytes_ * std::size_t(ringRows_));
    sums_.resize(rowBytes_);
    blended_.resize(rowBytes_);
}

std::uint8_t* BandResampler::Row(int row)
{
    // Input row numbers are absolute; the modulo maps them onto ringRows_ slots, so with 22 slots
    // row 30 uses slot 8.
    return ring_.data() + std::size_t(row % ringRows_) * rowBytes_;
}

void BandResampler::RowsArrived(int rows)
{
    // Output rows come out in order. Row y waits until its last tap row, first + count − 1, is
    // below the number of rows arrived.
    while (nextOutput_ < output_.Height() &&
           rows_.first[std::size_t(nextOutput_)] + rows_.count[std::size_t(nextOutput_)] <= rows)
        MakeOutputRow(nextOutput_++);
}

void BandResampler::MakeOutputRow(int y)
{
    const std::size_t i = std::size_t(y);
    const std::int16_t* w = &rows_.weights[std::size_t(rows_.offset[i])];
    const int first = rows_.first[i];
    // The first tap sets the sums, so no clearing pass is needed.
    SetWeighted(sums_.data(), Row(first), w[0], rowBytes_);
    for (int k = 1; k < rows_.count[i]; ++k)
        AddWeighted(sums_.data(), Row(first + k), w[k], rowBytes_);
    Narrow(blended_.data(), sums_.data(), rowBytes_);
    QRgb* out = reinterpret_cast<QRgb*>(output_.ScanLine(y));
    if (channels_ == 1)
        FilterColumns<1>(blended_.data(), columns_, out, output_.Width());
    else
        FilterColumns<3>(blended_.data(), columns_, out, output_.Width());
}
