#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// Four-component (CMYK, YCCK as libjpeg hands it out) samples to red, green and blue bytes: Adobe's files store
// inverted samples (255 = no ink), which multiply directly; plain ink is inverted first.
void InksToRgb(const JSAMPLE* inks, std::uint8_t* rgb, JDIMENSION width, bool inverted);
