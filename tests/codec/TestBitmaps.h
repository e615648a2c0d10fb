#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/TBitmap.h"

// The pictures the encoder tests encode, and their colours as the encoders should see them.

// The colour of pixel (x, y): a smooth gradient with solid patches of pure colours, so that swapped channels show.
void TestColour(int x, int y, std::uint8_t* rgb);

// A bitmap of the given format holding TestColour. A pf8bit bitmap gets a palette of 216 colours (six levels per
// channel), and its pixels the nearest entry.
std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, int width, int height);

// The bitmap's colours as R, G, B rows, read through Qt.
std::vector<std::uint8_t> RgbOf(const TBitmap& bitmap);

const char* FormatName(TPixelFormat format);
