#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap;

// A bitmap's colours as rows of R, G, B bytes, whatever its pixel format, for the encoders whose libraries take
// such rows. pf24bit rows are the bitmap's own and are not copied; pfDevice and pf8bit (through its palette,
// missing entries black) are converted into a buffer of their own. The bitmap must outlive it.
// Raises EInvalidGraphic for a bitmap without pixels ("Cannot make a thumbnail of 0 x 640 pixels"), and whatever
// making the pixels of a bitmap still owed its white raises (EOutOfResources), before any library is started.
class RgbPixels {
public:
    explicit RgbPixels(const TBitmap& bitmap);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::uint8_t* Data() const { return data_; }
    // Bytes from one row to the next.
    std::size_t Stride() const { return stride_; }
    const std::uint8_t* Row(int y) const { return data_ + static_cast<std::size_t>(y) * stride_; }

private:
    int width_;
    int height_;
    const std::uint8_t* data_;
    std::size_t stride_;
    std::vector<std::uint8_t> converted_;
};
