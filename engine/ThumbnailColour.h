#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/ColourTransform.h"

class TJPEGImage;
struct ThumbnailSettings;

// The CMYK profile inks go through when the photograph brings none: Ghostscript's default CMYK profile, which
// Debian's libgs-common installs (a SWOP-like press profile, as vipsthumbnail's built-in one is).
extern const char* const kStandardCmykProfile;

// Where a job's colours come from, read once the picture is loaded and before the job's memory is reserved: what
// its decoding gives (RGB or inks; none when its colours stay as they are) and the profile embedded in it.
struct ThumbnailColourSource {
    std::optional<ColourInput> input;
    std::vector<std::uint8_t> profile;

    // What making the colours holds: the profile read, the standard CMYK profile when inks may need it, and the
    // transform's own memory.
    std::uint64_t Bytes() const;
};

// Inks are converted through a profile with settings.smooth or settings.toSrgb, RGB colours only with toSrgb;
// grey never. The window's 8-bit display decodes whole pictures and is left as it is.
ThumbnailColourSource ReadColourSource(TJPEGImage& picture, const ThumbnailSettings& settings);

// The transform a job's colours go through: the embedded profile's, or for inks without a usable one the standard
// CMYK profile's; none for RGB colours without a profile or with sRGB's, and none for inks when neither profile
// can be used (they are then converted as the window converts them). Each profile that cannot be used leaves a
// warning line instead.
class ThumbnailColour {
public:
    explicit ThumbnailColour(const ThumbnailColourSource& source);

    const ColourTransform* Transform() const { return transform_.get(); }
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    std::unique_ptr<ColourTransform> transform_;
    std::vector<std::string> warnings_;
};
