#include "graphics/Stretch.h"

#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Exceptions.h"
#include "graphics/TBitmap.h"

void CheckStretchTarget(const TBitmap& target)
{
    // Canvases draw on display bitmaps only; writing 32-bit words into a narrower bitmap would overrun its rows.
    if (target.HasPixels() && target.PixelFormat() != TPixelFormat::pfDevice)
        throw EInvalidGraphic("Cannot draw onto a bitmap that is not in the display's format");
}

bool StretchRegion::Covers(const TBitmap& target) const
{
    return x0 == 0 && y0 == 0 && x1 == target.Width() && y1 == target.Height();
}

StretchRegion StretchClip(const TBitmap& target, const TRect& rect)
{
    if (!target.HasPixels() || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return {};
    return {std::max(rect.Left, 0), std::min(rect.Right, target.Width()), std::max(rect.Top, 0),
            std::min(rect.Bottom, target.Height())};
}

std::vector<std::uint32_t> StretchColumns(const StretchRegion& region, const TRect& rect, int sourceWidth,
                                          int bytesPerPixel)
{
    const std::int64_t rectW = std::int64_t(rect.Right) - rect.Left;
    std::vector<std::uint32_t> column;
    column.reserve(static_cast<std::size_t>(std::max(region.x1 - region.x0, 0)));
    for (int x = region.x0; x < region.x1; ++x)
        column.push_back(static_cast<std::uint32_t>(
            StretchSourceIndex(x - std::int64_t(rect.Left), rectW, sourceWidth) * bytesPerPixel));
    return column;
}

std::array<QRgb, 256> StretchColours(const QVector<QRgb>& palette)
{
    std::array<QRgb, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = i < palette.size() ? (palette[i] | 0xff000000u) : qRgb(0, 0, 0);
    return colours;
}

void StretchCopy(const TBitmap& source, TBitmap& target, const TRect& rect)
{
    if (!source.HasPixels() || !target.HasPixels())
        return;
    CheckStretchTarget(target);
    const StretchRegion region = StretchClip(target, rect);
    if (region.Empty())
        return;
    const std::int64_t rectW = std::int64_t(rect.Right) - rect.Left;
    const std::int64_t rectH = std::int64_t(rect.Bottom) - rect.Top;
    const int x0 = region.x0;
    const int x1 = region.x1;
    const int y0 = region.y0;
    const int y1 = region.y1;

    const int srcW = source.Width();
    const int srcH = source.Height();
    const TPixelFormat format = source.PixelFormat();
    const bool coversTarget = region.Covers(target);
    // A whole display bitmap onto the whole of one of the same size: the pixels are shared, as QImage copies
    // are, until either side writes; nothing is copied.
    if (coversTarget && rect.Left == 0 && rect.Top == 0 && rectW == srcW && rectH == srcH &&
        format == TPixelFormat::pfDevice) {
        target.Assign(source);
        return;
    }

    // Read before the target is touched: reading it also makes the source's pixels, should they still be owed
    // their white, so that an allocation failing there leaves the target as it was.
    const QVector<QRgb> palette = source.Palette();
    if (coversTarget)
        target.WillOverwriteAll();

    // Where each target column reads: a pixel index, or for 24-bit sources a byte offset.
    const std::vector<std::uint32_t> column =
        StretchColumns(region, rect, srcW, format == TPixelFormat::pf24bit ? 3 : 1);
    // 24-bit pixels are read four bytes at a time, all but those of the last source column, whose fourth byte
    // may lie beyond the row and, in the last row, beyond the bitmap.
    int wholeWordEnd = x1;
    while (format == TPixelFormat::pf24bit && wholeWordEnd > x0 &&
           column[static_cast<std::size_t>(wholeWordEnd - 1 - x0)] == static_cast<std::uint32_t>(3 * (srcW - 1)))
        --wholeWordEnd;

    const std::array<QRgb, 256> colours = StretchColours(palette);

    const bool sameSize = rectW == srcW && x0 == rect.Left && x1 == rect.Right;
    const std::size_t count = column.size();
    const std::size_t wholeWords = static_cast<std::size_t>(wholeWordEnd - x0);
    const std::uint32_t* from = column.data();
    int lastRow = -1;
    const QRgb* lastLine = nullptr;
    for (int y = y0; y < y1; ++y) {
        const int sy = StretchSourceIndex(y - std::int64_t(rect.Top), rectH, srcH);
        QRgb* out = reinterpret_cast<QRgb*>(target.ScanLine(y)) + x0;
        if (sy == lastRow) {
            // An enlarged row repeats the one before it.
            std::memcpy(out, lastLine, sizeof(QRgb) * count);
            continue;
        }
        const std::uint8_t* in = source.ScanLine(sy);
        switch (format) {
        case TPixelFormat::pfDevice: {
            const auto* words = reinterpret_cast<const QRgb*>(in);
            if (sameSize)
                std::memcpy(out, words, sizeof(QRgb) * count);
            else
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = words[from[i]];
            break;
        }
        case TPixelFormat::pf24bit: {
            std::size_t i = 0;
            for (; i < wholeWords; ++i)
                out[i] = 0xff000000u | (qFromBigEndian<quint32>(in + from[i]) >> 8);
            for (; i < count; ++i) {
                const std::uint8_t* p = in + from[i];
                out[i] = qRgb(p[0], p[1], p[2]);
            }
            break;
        }
        case TPixelFormat::pf8bit:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = colours[in[from[i]]];
            break;
        }
        lastRow = sy;
        lastLine = out;
    }
}
