#pragma once

#include "graphics/Types.h"

class TBitmap;

// The bitmap as viewers show a picture stored with this EXIF orientation (1 to 8): turned and/or mirrored,
// width and height exchanged for 5 to 8. source must be in the display's format (pfDevice); target becomes a
// display bitmap. Orientation 1, or any value outside 1 to 8, shares source's pixels unchanged.
void OrientBitmap(const TBitmap& source, int orientation, TBitmap& target);

// The part of a bitmap stored storedWidth x storedHeight that OrientBitmap shows as rect (in the shown bitmap) for
// this orientation: cutting it from the stored bitmap and turning the cut gives the turned bitmap's rect.
TRect StoredRect(const TRect& rect, int orientation, int storedWidth, int storedHeight);
