#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Red, green, blue bytes of a whole picture.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Plain libjpeg decoding of a JPEG file at full size into RGB (grey as equal red, green and blue; four
// components are refused). Raises std::runtime_error when the file cannot be read or decoded.
RgbPicture DecodeRgbFile(const std::string& path);

// A PNG file through libpng's simplified reading, as RGB (grey widened, alpha composed onto black). Raises
// std::runtime_error when the file cannot be read or decoded.
RgbPicture DecodeRgbPngFile(const std::string& path);

// The careful reference a smooth thumbnail is judged against: the full-size picture reduced to width x height
// by a separable Lanczos-3 filter widened by the ratio (properly antialiased), computed in double precision,
// written here independently of the program's fixed-point filter. Three values per pixel, not rounded.
std::vector<double> LanczosReference(const RgbPicture& picture, int width, int height);

// Peak signal-to-noise ratio in dB of picture against the reference over all three channels; the sizes must
// match (else NaN).
double Psnr(const RgbPicture& picture, const std::vector<double>& reference);
