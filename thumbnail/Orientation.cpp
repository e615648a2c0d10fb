#include "thumbnail/Orientation.h"

#include <QRgb>
#include <cstddef>

#include "base/Exceptions.h"
#include "codec/ExifOrientation.h"
#include "graphics/TBitmap.h"

void OrientBitmap(const TBitmap& source, int orientation, TBitmap& target)
{
    if (orientation < 2 || orientation > 8 || !source.HasPixels()) {
        target.Assign(source);
        return;
    }
    if (source.PixelFormat() != TPixelFormat::pfDevice)
        throw EInvalidGraphic("Cannot turn a bitmap that is not in the display's format");
    const int w = source.Width();
    const int h = source.Height();
    const bool swapped = SwapsSides(orientation);
    const int outW = swapped ? h : w;
    const int outH = swapped ? w : h;
    target.SetPixelFormat(TPixelFormat::pfDevice);
    target.SetSizeUnfilled(outW, outH);
    target.WillOverwriteAll();

    // The viewed pixel (x, y) comes from stored pixel (sx, sy) = start + x * stepX + y * stepY, in stored
    // coordinates; the steps are one pixel along a stored row or column, forwards or backwards.
    const bool mirrorX = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorY = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const QRgb* first = reinterpret_cast<const QRgb*>(source.ScanLine(0));
    const std::ptrdiff_t stride = source.BytesPerLine() / std::ptrdiff_t(sizeof(QRgb));
    const std::ptrdiff_t column = mirrorX ? -1 : 1;
    const std::ptrdiff_t row = mirrorY ? -stride : stride;
    const std::ptrdiff_t start = (mirrorX ? w - 1 : 0) + (mirrorY ? (h - 1) * stride : 0);
    const std::ptrdiff_t stepX = swapped ? row : column;
    const std::ptrdiff_t stepY = swapped ? column : row;
    for (int y = 0; y < outH; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(target.ScanLine(y));
        const std::ptrdiff_t from = start + y * stepY;
        for (int x = 0; x < outW; ++x)
            out[x] = first[from + x * stepX];
    }
}
