#pragma once

#include <vector>

#include "JpegFixtures.h"

class TBitmap;

// What a thumbnail holds, worked out without the program's drawing: the picture decoded by plain libjpeg, scaled
// by the nearest-neighbour rule written out below.

// The source line (row or column) that each of n thumbnail lines takes from a source of m lines: the one under
// the thumbnail line's centre, floor((i + 1/2) * m / n).
std::vector<int> CentreMapping(int n, int m);

// A mapping spans the whole source over the whole thumbnail: thumbnail line i of n lies over source lines
// [i * m / n, (i + 1) * m / n) of m and takes one of those; order is kept; shrinking drops lines, enlarging
// repeats them and shows every one.
void ExpectSpansInOrder(const std::vector<int>& map, int sourceSize);

// The width x height thumbnail of a decoded picture, by CentreMapping.
fixtures::Decoded NearestNeighbourThumbnail(const fixtures::Decoded& source, int width, int height);

// The bitmap has expected's size and, pixel for pixel, its colours (grey pictures as equal red, green and blue).
// Reports the first pixel that differs.
void ExpectPixelsEqual(const TBitmap& bitmap, const fixtures::Decoded& expected);
