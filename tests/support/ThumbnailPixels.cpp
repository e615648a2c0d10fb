/*
 * Works out the nearest-neighbour thumbnail a test expects, with no use of the program's drawing,
 * and checks results against it. CentreMapping picks one source line for each thumbnail line.
 * NearestNeighbourThumbnail applies it to the rows and columns of a decoded picture, and
 * ExpectPixelsEqual compares a TBitmap with that result.
 */
#include "ThumbnailPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "graphics/TBitmap.h"

std::vector<int> CentreMapping(int n, int m)
{
    std::vector<int> map;
    for (std::int64_t i = 0; i < n; ++i)
        map.push_back(static_cast<int>((2 * i + 1) * m / (2 * std::int64_t(n))));
    return map;
}

void ExpectSpansInOrder(const std::vector<int>& map, int sourceSize)
{
    ASSERT_FALSE(map.empty());
    const long n = long(map.size());
    const long m = sourceSize;
    for (long i = 0; i < n; ++i) {
        EXPECT_GE(map[i], i * m / n) << "line " << i << " lies left of or above its footprint";
        // The upper bound is the ceiling of (i + 1) * m / n, so a source line that a footprint
        // only partly covers still counts as inside it.
        EXPECT_LT(map[i], ((i + 1) * m + n - 1) / n) << "line " << i << " lies right of or below its footprint";
        if (i == 0)
            continue;
        if (n <= m) {
            EXPECT_GT(map[i], map[i - 1]) << "shrinking must drop, never repeat, at " << i;
        } else {
            EXPECT_GE(map[i], map[i - 1]) << "order broken at " << i;
        }
    }
    if (n >= m) {
        // With n >= m and order kept, m distinct values mean that no source line was skipped.
        EXPECT_EQ(std::set<int>(map.begin(), map.end()).size(), std::size_t(m))
            << "enlarging must show every source line";
    }
}

fixtures::Decoded NearestNeighbourThumbnail(const fixtures::Decoded& source, int width, int height)
{
    fixtures::Decoded thumbnail;
    thumbnail.width = width;
    thumbnail.height = height;
    thumbnail.components = source.components;
    const std::vector<int> columns = CentreMapping(width, source.width);
    const std::vector<int> rows = CentreMapping(height, source.height);
    const std::size_t pixel = std::size_t(source.components);
    for (const int row : rows)
        for (const int column : columns) {
            // Pixels are interleaved row by row, so the pixel at (column, row) starts at this byte
            // offset and spans `components` bytes.
            const std::size_t from = (std::size_t(row) * std::size_t(source.width) + std::size_t(column)) * pixel;
            thumbnail.pixels.insert(thumbnail.pixels.end(), source.pixels.begin() + static_cast<long>(from),
                                    source.pixels.begin() + static_cast<long>(from + pixel));
        }
    return thumbnail;
}

void ExpectPixelsEqual(const TBitmap& bitmap, const fixtures::Decoded& expected)
{
    ASSERT_EQ(bitmap.Width(), expected.width);
    ASSERT_EQ(bitmap.Height(), expected.height);
    ASSERT_TRUE(expected.components == 1 || expected.components == 3);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* p = &expected.pixels[(std::size_t(y) * std::size_t(expected.width) + std::size_t(x)) *
                                                     std::size_t(expected.components)];
            const QRgb want = expected.components == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
            // qRgb sets alpha to 255, so forcing the bitmap's alpha byte to the same value leaves
            // only the colour to compare.
            const QRgb got = bitmap.Pixel(x, y) | 0xFF000000u;
            ASSERT_EQ(got, want) << std::hex << "pixel " << std::dec << x << "," << y;
        }
}
