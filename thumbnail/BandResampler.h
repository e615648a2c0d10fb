#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "thumbnail/LanczosTaps.h"

class TBitmap;

// Resamples a picture that arrives a few rows at a time (as a decoder hands them out) into a display bitmap
// with Lanczos-3 in fixed point: each output row is filtered vertically as soon as its last source row is in,
// straight from a ring of the few source rows still needed, then horizontally. Memory is a handful of source
// rows, whatever the picture's height.
class BandResampler {
public:
    // channels: 1 (grey, shown as equal red, green and blue) or 3 (red, green, blue bytes). extentX and
    // extentY: how many source pixels the picture spans (see MakeLanczosTaps). output must already have
    // its size, in the display's format.
    BandResampler(int inWidth, int inHeight, double extentX, double extentY, int channels, int band, TBitmap& output);

    // Where source row `row` is to be written; valid for rows from the next one expected to that plus band - 1.
    std::uint8_t* Row(int row);
    // Source rows up to `rows` (exclusive) are written: every output row they complete is made.
    void RowsArrived(int rows);

private:
    void MakeOutputRow(int y);

    int inWidth_;
    int channels_;
    std::size_t rowBytes_;
    int ringRows_;
    LanczosTaps columns_;
    LanczosTaps rows_;
    // The horizontal weights of each output pixel padded with zeros to columnStride_ (a multiple of 8), so that
    // every dot product has a length the compiler can turn into 16-bit multiply-adds.
    std::size_t columnStride_ = 0;
    std::vector<std::int16_t> paddedColumns_;
    std::vector<std::uint8_t> ring_;
    std::vector<std::int32_t> sums_;
    // The vertically filtered row, one plane per channel, each followed by columnStride_ zeros.
    std::vector<std::int16_t> planes_;
    std::size_t planeStride_ = 0;
    TBitmap& output_;
    int nextOutput_ = 0;
};
