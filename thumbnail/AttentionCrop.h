#pragma once

#include <cstdint>

#include "graphics/Types.h"

class TBitmap;

// Where a window of keptWidth x keptHeight of the picture (a display bitmap, the thumbnail scaled to cover its box,
// as shown) keeps the most to look at, by the rule of saliency crops. Each pixel scores, in CIELAB from the sRGB
// pixels: its edge strength (the Sobel gradient |gx| + |gy| of L*, the picture's border repeated), 255 more when its
// colour is a skin colour (a* from 3 to 22, b* from 4 to 31, L* at least 15) and 255 more when it is strongly
// saturated (chroma above 60). Of every position of the window, the one whose pixels score most is kept; positions
// within a sixty-fourth of that score count as equal, and of equal ones the nearest the centre (the centre crop's
// position) is kept, then the first from the top left. A picture with nothing that stands out anywhere is
// therefore cut as the centre crop cuts it. Returns the window's rectangle.
TRect AttentionWindow(const TBitmap& picture, int keptWidth, int keptHeight);

// The working memory AttentionWindow holds for a picture of width x height.
std::uint64_t AttentionBytes(int width, int height);
