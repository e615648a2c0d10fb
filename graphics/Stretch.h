#pragma once

#include <QRgb>
#include <QVector>
#include <array>
#include <cstdint>
#include <vector>

#include "graphics/Types.h"

class TBitmap;

// The source index for target index i of n, spreading the whole source of size m over n: the source pixel under
// the centre of the target pixel. Shared by every drawing that picks whole pixels, so that all pick the same.
inline int StretchSourceIndex(std::int64_t i, std::int64_t n, std::int64_t m)
{
    return static_cast<int>((2 * i + 1) * m / (2 * n));
}

// The part of target that a drawing over rect covers, cut to the target: columns x0 to x1 and rows y0 to y1, the
// ends excluded. Empty when the target has no pixels or rect is empty.
struct StretchRegion {
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    // Whether it is the whole target, so that the target's pixels can be replaced rather than written into.
    bool Covers(const TBitmap& target) const;
};
StretchRegion StretchClip(const TBitmap& target, const TRect& rect);

// Where each column of region reads in a source row of sourceWidth pixels, spread over rect: the byte offset of
// its source pixel, for pixels of bytesPerPixel bytes, so that the inner loops only add.
std::vector<std::uint32_t> StretchColumns(const StretchRegion& region, const TRect& rect, int sourceWidth,
                                          int bytesPerPixel);

// The colours that 8-bit indexes show: the palette's, opaque, and black for an index beyond it.
std::array<QRgb, 256> StretchColours(const QVector<QRgb>& palette);

// Raises EInvalidGraphic unless target is a bitmap without pixels or one in the display's format (pfDevice), the
// only kind canvases draw on.
void CheckStretchTarget(const TBitmap& target);

// Copies the whole of source onto rect of target, each target pixel taken whole from one source pixel:
// shrinking drops rows and columns, enlarging repeats them, nothing is blended, order is kept.
// target must be in the display's format (pfDevice). Parts of rect outside target are cut off; an empty rect or a
// bitmap without pixels draws nothing.
void StretchCopy(const TBitmap& source, TBitmap& target, const TRect& rect);
