#include "thumbnail/BandResampler.h"

#include <QRgb>
#include <algorithm>

#include "graphics/TBitmap.h"

namespace {

// The vertical pass keeps this many fraction bits in its 16-bit rows: a sample of 255 with the kernel's
// overshoot stays far below 32767.
constexpr int kBlendBits = 6;
constexpr int kVerticalShift = LanczosTaps::kWeightBits - kBlendBits;
constexpr int kHorizontalShift = LanczosTaps::kWeightBits + kBlendBits;

inline std::uint8_t Clamp(std::int32_t sum)
{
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

// The 16-bit dot product of n weights and samples: simple enough for the compiler to use multiply-add vector
// instructions.
inline std::int32_t Dot(const std::int16_t* w, const std::int16_t* p, std::size_t n)
{
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < n; ++k)
        sum += std::int32_t(w[k]) * std::int32_t(p[k]);
    return sum;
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
    columnStride_ = (std::size_t(columns_.maxCount) + 7) / 8 * 8;
    paddedColumns_.assign(columnStride_ * std::size_t(output.Width()), 0);
    for (std::size_t x = 0; x < std::size_t(output.Width()); ++x)
        for (int k = 0; k < columns_.count[x]; ++k)
            paddedColumns_[x * columnStride_ + std::size_t(k)] =
                columns_.weights[std::size_t(columns_.offset[x]) + std::size_t(k)];
    // The zeros after each plane are read (times a zero weight) by the padded products of the last pixels.
    planeStride_ = std::size_t(inWidth) + columnStride_;
    planes_.assign(planeStride_ * std::size_t(channels), 0);
}

std::uint8_t* BandResampler::Row(int row)
{
    return ring_.data() + std::size_t(row % ringRows_) * rowBytes_;
}

void BandResampler::RowsArrived(int rows)
{
    while (nextOutput_ < output_.Height() &&
           rows_.first[std::size_t(nextOutput_)] + rows_.count[std::size_t(nextOutput_)] <= rows)
        MakeOutputRow(nextOutput_++);
}

void BandResampler::MakeOutputRow(int y)
{
    const std::size_t i = std::size_t(y);
    const std::int16_t* w = &rows_.weights[std::size_t(rows_.offset[i])];
    const int first = rows_.first[i];
    SetWeighted(sums_.data(), Row(first), w[0], rowBytes_);
    for (int k = 1; k < rows_.count[i]; ++k)
        AddWeighted(sums_.data(), Row(first + k), w[k], rowBytes_);

    // Narrowed to 16 bits and split into planes, so that each horizontal product reads one channel's samples
    // in a row.
    const std::int32_t* sums = sums_.data();
    const std::size_t channels = std::size_t(channels_);
    for (std::size_t c = 0; c < channels; ++c) {
        std::int16_t* plane = planes_.data() + c * planeStride_;
        for (std::size_t x = 0; x < std::size_t(inWidth_); ++x)
            plane[x] =
                static_cast<std::int16_t>((sums[x * channels + c] + (1 << (kVerticalShift - 1))) >> kVerticalShift);
    }

    QRgb* out = reinterpret_cast<QRgb*>(output_.ScanLine(y));
    const std::int16_t* red = planes_.data();
    const std::int16_t* green = channels_ == 3 ? red + planeStride_ : red;
    const std::int16_t* blue = channels_ == 3 ? green + planeStride_ : red;
    for (std::size_t x = 0; x < std::size_t(output_.Width()); ++x) {
        const std::int16_t* weights = paddedColumns_.data() + x * columnStride_;
        const std::size_t from = std::size_t(columns_.first[x]);
        const std::uint8_t r = Clamp(Dot(weights, red + from, columnStride_));
        if (channels_ == 1)
            out[x] = qRgb(r, r, r);
        else
            out[x] = qRgb(r, Clamp(Dot(weights, green + from, columnStride_)),
                          Clamp(Dot(weights, blue + from, columnStride_)));
    }
}
