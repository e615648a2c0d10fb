#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cmyk: baseline, four components stored as Adobe's inverted inks, as print work's editors write them.
enum class PhotoCoding { Baseline, Progressive, Grey, Cmyk };

// One generated photograph of the benchmark.
struct PhotoRecipe {
    std::string label;     // how the table names it
    std::string fileName;  // inside the benchmark's temporary directory
    int width = 0;
    int height = 0;
    PhotoCoding coding = PhotoCoding::Baseline;
};

// Writes a photograph-like JPEG at path: smooth gradients, hard-edged shapes, a finely striped patch and grain
// everywhere, so that the entropy decoder and the inverse DCT get the work a camera picture gives them (a flat
// picture decodes several times faster and would flatter every method). Colour pictures are YCbCr 4:2:0;
// Progressive uses libjpeg's simple progression. Raises std::runtime_error when the file cannot be written.
// iccProfile, when given, is embedded in APP2 segments.
void WritePhoto(const PhotoRecipe& recipe, const std::string& path, const std::vector<std::uint8_t>& iccProfile = {});

// The photograph as a camera writes it, with two previews of it in its aspect ratio (its own pixels reduced by the
// reference's Lanczos-3 filter): an EXIF APP1 whose IFD1 holds a JPEG of exifLongSide on its longer side (it must
// fit the segment's 64 KiB), and an MPF APP2 (CIPA DC-007: an MP header and an MP Index IFD whose MPEntry lists the
// photograph and a large thumbnail) for a JPEG of mpfLongSide appended after the photograph's EOI. The primary image
// is the one WritePhoto writes, without its JFIF APP0. Raises std::runtime_error when the file cannot be written or
// the EXIF preview does not fit.
void WritePhotoWithPreviews(const PhotoRecipe& recipe, const std::string& path, int exifLongSide, int mpfLongSide);
