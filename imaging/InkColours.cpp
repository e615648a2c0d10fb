/*
 * Multiplies each inverted ink by inverted black: 255 with 128 gives (255·128+127)/255 = 128,
 * rounded to nearest.
 */
#include "imaging/InkColours.h"

void InksToRgb(const JSAMPLE* inks, std::uint8_t* rgb, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, inks += 4, rgb += 3) {
        const unsigned k = inverted ? inks[3] : 255u - inks[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned light = inverted ? inks[c] : 255u - inks[c];
            rgb[c] = static_cast<std::uint8_t>((light * k + 127) / 255);
        }
    }
}
