#include "thumbnail/Orientation.h"

#include <QRgb>
#include <cstddef>

#include "base/Exceptions.h"
#include "codec/ExifOrientation.h"
#include "graphics/TBitmap.h"

namespace {

// Whether the shown picture runs backwards along the stored rows (x) or columns (y).
bool MirrorsX(int orientation)
{
    return orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
}

bool MirrorsY(int orientation)
{
    return orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
}

}  // namespace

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
    const bool mirrorX = MirrorsX(orientation);
    const bool mirrorY = MirrorsY(orientation);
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

TRect StoredRect(const TRect& rect, int orientation, int storedWidth, int storedHeight)
{
    if (orientation < 2 || orientation > 8)
        return rect;
    // With the sides exchanged, a shown row runs along a stored column: shown x is stored y and shown y stored x.
    const bool swapped = SwapsSides(orientation);
    int x0 = swapped ? rect.Top : rect.Left;
    int x1 = swapped ? rect.Bottom : rect.Right;
    int y0 = swapped ? rect.Left : rect.Top;
    int y1 = swapped ? rect.Right : rect.Bottom;
    if (MirrorsX(orientation)) {
        const int from = storedWidth - x1;
        x1 = storedWidth - x0;
        x0 = from;
    }
    if (MirrorsY(orientation)) {
        const int from = storedHeight - y1;
        y1 = storedHeight - y0;
        y0 = from;
    }
    return {x0, y0, x1, y1};
}
