#pragma once

#include <cstdint>

#include "graphics/Types.h"

class TBitmap;

// The source index for target index i of n, spreading the whole source of size m over n: the source pixel under
// the centre of the target pixel. Shared by every drawing that picks whole pixels, so that all pick the same.
inline int StretchSourceIndex(std::int64_t i, std::int64_t n, std::int64_t m)
{
    return static_cast<int>((2 * i + 1) * m / (2 * n));
}

// Raises EInvalidGraphic unless target is a bitmap without pixels or one in the display's format (pfDevice), the
// only kind canvases draw on.
void CheckStretchTarget(const TBitmap& target);

// Copies the whole of source onto rect of target, each target pixel taken whole from one source pixel:
// shrinking drops rows and columns, enlarging repeats them, nothing is blended, order is kept.
// target must be in the display's format (pfDevice). Parts of rect outside target are cut off; an empty rect or a
// bitmap without pixels draws nothing.
void StretchCopy(const TBitmap& source, TBitmap& target, const TRect& rect);
