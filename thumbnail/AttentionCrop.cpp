/*
 * Picks the crop window that holds the most detail and colour. Each pixel is converted to CIELAB,
 * keeping its L* and a skin-and-saturation score. A summed-area table of Sobel edge strength plus
 * that score then gives any window's total in four lookups. A first pass over every window
 * position finds the best total; a second takes the position nearest the centre among those close
 * enough to it. AttentionBytes reports how much memory these buffers take for a given picture
 * size.
 */
#include "thumbnail/AttentionCrop.h"

#include <QRgb>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/TBitmap.h"

namespace {

// Skin and strong saturation each add this much, so colour alone gives a pixel 0, 255 or 510.
constexpr std::uint32_t kSkinScore = 255;
constexpr std::uint32_t kSaturationScore = 255;
// A window scoring at least (kNearlyAll - 1) / kNearlyAll of the best is as good as the best.
constexpr std::uint64_t kNearlyAll = 64;

// L* for lightness, a* and b* for the colour axes.
struct Lab {
    float l;
    float a;
    float b;
};

// sRGB's transfer curve undone, for each 8-bit value.
const std::array<float, 256>& LinearValues()
{
    // Built once, on the first call, and shared by every later call.
    static const std::array<float, 256> values = [] {
        std::array<float, 256> v{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // Linear below 0.04045 and a 2.4 power above, the sRGB decoding curve.
            v[std::size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return v;
    }();
    return values;
}

float LabCurve(double t)
{
    // Below (6/29)^3 a straight line replaces the cube root, whose slope grows without bound near
    // zero.
    constexpr double kDelta = 6.0 / 29.0;
    return float(t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0);
}

// CIELAB under D65 of an sRGB pixel.
Lab ToLab(QRgb pixel)
{
    const std::array<float, 256>& linear = LinearValues();
    const double r = linear[std::size_t(qRed(pixel))];
    const double g = linear[std::size_t(qGreen(pixel))];
    const double b = linear[std::size_t(qBlue(pixel))];
    // X and Z are divided by the D65 white's values, so white gives x = y = z = 1.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const float fx = LabCurve(x);
    const float fy = LabCurve(y);
    const float fz = LabCurve(z);
    // Pure white gives f = 1 on every axis, so L* = 100 and a* = b* = 0.
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::uint32_t ColourScore(const Lab& lab)
{
    std::uint32_t score = 0;
    // A box in a* and b* with a minimum lightness, the skin range stated in the header.
    if (lab.a >= 3 && lab.a <= 22 && lab.b >= 4 && lab.b <= 31 && lab.l >= 15)
        score += kSkinScore;
    // Chroma above 60 is tested as its square against 3600, avoiding a square root.
    if (lab.a * lab.a + lab.b * lab.b > 60 * 60)
        score += kSaturationScore;
    return score;
}

}  // namespace

std::uint64_t AttentionBytes(int width, int height)
{
    // Negative sizes count as zero.
    const std::uint64_t w = width > 0 ? std::uint64_t(width) : 0;
    const std::uint64_t h = height > 0 ? std::uint64_t(height) : 0;
    // L* and the colour score a pixel, then the table of sums.
    return w * h * (sizeof(float) + sizeof(std::uint32_t)) + (w + 1) * (h + 1) * sizeof(std::uint64_t);
}

TRect AttentionWindow(const TBitmap& picture, int keptWidth, int keptHeight)
{
    const int w = picture.Width();
    const int h = picture.Height();
    // A window at least as wide as the picture leaves no room to move, so that direction's spare
    // is 0.
    const int spareX = std::max(w - keptWidth, 0);
    const int spareY = std::max(h - keptHeight, 0);
    const int centreX = spareX / 2;
    const int centreY = spareY / 2;
    // Nothing to choose between, or no pixels to score: the centre crop is returned.
    if ((spareX == 0 && spareY == 0) || !picture.HasPixels())
        return {centreX, centreY, centreX + keptWidth, centreY + keptHeight};

    const std::size_t width = std::size_t(w);
    std::vector<float> lightness(width * std::size_t(h));
    std::vector<std::uint32_t> score(width * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // Rows are read as 32-bit QRgb values, so the bitmap must hold that pixel layout.
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.ScanLine(y));
        for (int x = 0; x < w; ++x) {
            const Lab lab = ToLab(row[x]);
            lightness[std::size_t(y) * width + std::size_t(x)] = lab.l;
            score[std::size_t(y) * width + std::size_t(x)] = ColourScore(lab);
        }
    }
    // Sobel on L*, the border repeated; then the sums of all scores above and left of each point.
    const auto l = [&](int x, int y) {
        // Clamping repeats the border pixel for neighbours that fall outside the picture.
        return lightness[std::size_t(std::clamp(y, 0, h - 1)) * width + std::size_t(std::clamp(x, 0, w - 1))];
    };
    // One more row and column than the picture, all zero, so sums at x = 0 or y = 0 need no
    // special case.
    std::vector<std::uint64_t> sums((width + 1) * std::size_t(h + 1), 0);
    const auto sum = [&](int x, int y) -> std::uint64_t& {
        return sums[std::size_t(y) * (width + 1) + std::size_t(x)];
    };
    for (int y = 0; y < h; ++y) {
        std::uint64_t rowSum = 0;
        for (int x = 0; x < w; ++x) {
            const float gx = (l(x + 1, y - 1) + 2 * l(x + 1, y) + l(x + 1, y + 1)) -
                             (l(x - 1, y - 1) + 2 * l(x - 1, y) + l(x - 1, y + 1));
            const float gy = (l(x - 1, y + 1) + 2 * l(x, y + 1) + l(x + 1, y + 1)) -
                             (l(x - 1, y - 1) + 2 * l(x, y - 1) + l(x + 1, y - 1));
            // A pixel's total is its rounded gradient |gx| + |gy| plus its colour score.
            rowSum += std::uint32_t(std::lround(std::fabs(gx) + std::fabs(gy))) +
                      score[std::size_t(y) * width + std::size_t(x)];
            // Each entry is the entry above plus this row's running sum, which gives the total of
            // everything above and to the left.
            sum(x + 1, y + 1) = sum(x + 1, y) + rowSum;
        }
    }
    const auto inside = [&](int left, int top) {
        // Window total by inclusion-exclusion: at left 2, top 1 with a 3 by 2 window, sum(5,3) -
        // sum(2,3) - sum(5,1) + sum(2,1).
        return sum(left + keptWidth, top + keptHeight) - sum(left, top + keptHeight) - sum(left + keptWidth, top) +
               sum(left, top);
    };
    // First pass: only the highest total is kept.
    std::uint64_t best = 0;
    for (int top = 0; top <= spareY; ++top)
        for (int left = 0; left <= spareX; ++left)
            best = std::max(best, inside(left, top));
    // Within a sixty-fourth of the best is as good: an even texture or a single border pixel does not pull the
    // window off the centre.
    int bestX = centreX;
    int bestY = centreY;
    // -1 means no position has been taken yet; the first qualifying one always replaces the centre
    // default.
    long bestDistance = -1;
    for (int top = 0; top <= spareY; ++top)
        for (int left = 0; left <= spareX; ++left) {
            const long distance = std::labs(long(left) - centreX) + std::labs(long(top) - centreY);
            // Multiplying instead of dividing keeps the test in integers: with best 6400, a total
            // of 6300 or more qualifies.
            if (inside(left, top) * kNearlyAll >= best * (kNearlyAll - 1) &&
                (bestDistance < 0 || distance < bestDistance)) {
                bestDistance = distance;
                bestX = left;
                bestY = top;
            }
        }
    return {bestX, bestY, bestX + keptWidth, bestY + keptHeight};
}
