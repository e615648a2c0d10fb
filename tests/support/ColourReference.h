#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colours converted by references independent of the program: Debian's Python with Pillow's ImageCms (LittleCMS
// underneath, sRGB from ImageCms.createProfile, perceptual intent, no black-point compensation), and profiles made
// with LittleCMS's own calls.
namespace colour {

// Ghostscript's CMYK profile as Debian's libgs-common installs it, and its PostScript one beside it, whose colours
// differ from it.
extern const char* const kGhostscriptCmyk;
extern const char* const kGhostscriptPsCmyk;

// An RGB profile with Adobe RGB (1998)'s primaries, D65 white and gamma 2.2, made with cmsCreateRGBProfile.
std::vector<std::uint8_t> AdobeRgbProfile();
// LittleCMS's built-in sRGB profile, saved.
std::vector<std::uint8_t> SrgbProfile();

// Pixels converted to sRGB by Pillow through the profile: mode "RGB" (3 bytes a pixel) or "CMYK" (4, 0 = no ink).
// Empty with why in failure when Python did not do it.
std::vector<std::uint8_t> PillowToSrgb(const std::vector<std::uint8_t>& profile, const std::string& mode,
                                       const std::vector<std::uint8_t>& pixels, std::string& failure);

// A picture file as Pillow decodes it and converts it to sRGB through profilePath, or through its embedded
// profile when profilePath is empty (none: its pixels as decoded), then the R, G, B of the pixel at each of the
// fractions (x, y) of its width and height, three bytes each. Empty with why in failure when that failed.
struct Spot {
    double x;
    double y;
};
std::vector<std::uint8_t> PillowSrgbAt(const std::string& file, const std::string& profilePath,
                                       const std::vector<Spot>& spots, std::string& failure);
// The pixels of a picture file as Pillow decodes it, without any conversion, at the same spots.
std::vector<std::uint8_t> PillowPixelsAt(const std::string& file, const std::vector<Spot>& spots, std::string& failure);

}  // namespace colour
