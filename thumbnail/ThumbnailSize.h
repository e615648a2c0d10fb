#pragma once

// The thumbnail's size for target size N. The ratio and the products are rounded exactly as an x87 unit in
// extended precision with round-to-nearest-even would round them, but worked out with integers, so the result
// is the same on every processor and with any long double.

struct TThumbnailSize {
    int Width = 0;
    int Height = 0;
};

// n / d: the exact quotient rounded to a 64-bit significand, then to a double (both to nearest, ties to even).
// d = 0 raises EZeroDivide, or EInvalidOp when n is 0 too.
double ScaleRatio(int n, int d);

// side x ratio: the exact product rounded to a 64-bit significand, then to the nearest integer, ties to even.
// A ratio that is not finite, or a result outside the 32-bit range, raises EInvalidOp as the conversion of such
// a value to an integer would.
int ScaleSide(int side, double ratio);

// D is the height when it is strictly greater than the width, else the width; R = ScaleRatio(n, D); the sides
// are ScaleSide(width, R) and ScaleSide(height, R).
TThumbnailSize ThumbnailSize(int n, int width, int height);

// The thumbnail's stored sides for target size n of a picture stored width x height, shown with its sides exchanged
// when swapped (an EXIF orientation of 5 to 8): sized by ThumbnailSize on the sides as shown, then back to the
// stored sides, which are what gets decoded. Without enlarge, a picture whose longer side is at most n keeps its own
// size: the same sides come back exactly, as the ratio is then 1.
TThumbnailSize StoredThumbnailSize(int n, bool enlarge, int width, int height, bool swapped);

// The box rules, for a box of boxWidth x boxHeight (both at least 1) and a picture of width x height, on the sides
// as shown. The side that meets its box side first gets exactly that side (ScaleRatio of the box side to the
// picture's), the other is scaled by the same ratio with ScaleSide, so that a square box of n gives exactly
// ThumbnailSize(n, ...). Fit: the largest size with both sides within the box (the width decides when the picture is
// at least as wide, for its ratio, as the box). Cover: the smallest size with both sides at least the box's, the
// box's other side being met exactly.
TThumbnailSize FitThumbnailSize(int boxWidth, int boxHeight, int width, int height);
TThumbnailSize CoverThumbnailSize(int boxWidth, int boxHeight, int width, int height);
