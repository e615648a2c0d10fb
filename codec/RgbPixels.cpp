#include "codec/RgbPixels.h"

#include <string>

#include "base/Exceptions.h"
#include "graphics/TBitmap.h"

RgbPixels::RgbPixels(const TBitmap& bitmap)
    : width_(bitmap.Width()), height_(bitmap.Height()), data_(nullptr), stride_(0)
{
    if (!bitmap.HasPixels())
        throw EInvalidGraphic("Cannot make a thumbnail of " + std::to_string(width_) + " x " + std::to_string(height_) +
                              " pixels");

    if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
        // The rows of one picture lie in one block, each BytesPerLine after the one before.
        data_ = bitmap.ScanLine(0);
        stride_ = static_cast<std::size_t>(bitmap.BytesPerLine());
        return;
    }

    stride_ = static_cast<std::size_t>(width_) * 3;
    converted_.resize(stride_ * static_cast<std::size_t>(height_));
    std::uint8_t palette[256][3] = {};
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        const QVector<QRgb> colours = bitmap.Palette();
        for (int i = 0; i < colours.size() && i < 256; ++i) {
            palette[i][0] = static_cast<std::uint8_t>(qRed(colours[i]));
            palette[i][1] = static_cast<std::uint8_t>(qGreen(colours[i]));
            palette[i][2] = static_cast<std::uint8_t>(qBlue(colours[i]));
        }
    }
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* source = bitmap.ScanLine(y);
        std::uint8_t* target = converted_.data() + static_cast<std::size_t>(y) * stride_;
        if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
            for (int x = 0; x < width_; ++x) {
                const std::uint8_t* colour = palette[source[x]];
                target[3 * x] = colour[0];
                target[3 * x + 1] = colour[1];
                target[3 * x + 2] = colour[2];
            }
        } else {
            const auto* words = reinterpret_cast<const QRgb*>(source);
            for (int x = 0; x < width_; ++x) {
                target[3 * x] = static_cast<std::uint8_t>(qRed(words[x]));
                target[3 * x + 1] = static_cast<std::uint8_t>(qGreen(words[x]));
                target[3 * x + 2] = static_cast<std::uint8_t>(qBlue(words[x]));
            }
        }
    }
    data_ = converted_.data();
}
