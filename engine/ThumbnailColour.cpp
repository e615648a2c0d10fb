#include "engine/ThumbnailColour.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "codec/IccProfile.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegDecompressor.h"
#include "engine/TJPEGImage.h"
#include "files/FileContents.h"
#include "thumbnail/ThumbnailSettings.h"

const char* const kStandardCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

namespace {

// The standard profile is some 190 KB; one much larger is not the file the package installs.
constexpr std::size_t kStandardProfileLimit = std::size_t(1) << 20;

bool IsInks(const std::optional<ColourInput>& input)
{
    return input && *input != ColourInput::Rgb;
}

}  // namespace

std::uint64_t ThumbnailColourSource::Bytes() const
{
    if (!input)
        return 0;
    const std::size_t standard = IsInks(input) ? kStandardProfileLimit : 0;
    return profile.size() + standard + ColourTransformBytes(std::max(profile.size(), standard));
}

ThumbnailColourSource ReadColourSource(TJPEGImage& picture, const ThumbnailSettings& settings)
{
    ThumbnailColourSource source;
    JpegDecompressor* decompressor = picture.Decompressor();
    if (!decompressor || (settings.pixelFormat != TJPEGPixelFormat::jf24Bit && !settings.smooth))
        return source;
    const std::optional<ColourInput> input = JpegColourInput(decompressor->Info());
    const bool wanted = IsInks(input) ? settings.smooth || settings.toSrgb : settings.toSrgb;
    if (!input || !wanted)
        return source;
    const std::vector<std::uint8_t>& file = picture.FileData();
    source.profile = ReadIccProfile(file.data(), file.size());
    // RGB without a profile is taken for sRGB already.
    if (!source.profile.empty() || IsInks(input))
        source.input = input;
    return source;
}

ThumbnailColour::ThumbnailColour(const ThumbnailColourSource& source)
{
    if (!source.input)
        return;
    if (!source.profile.empty()) {
        auto embedded = std::make_unique<ColourTransform>(source.profile.data(), source.profile.size(), *source.input);
        if (!embedded->Ready())
            warnings_.push_back("the photograph's ICC profile cannot be used (" + embedded->Why() +
                                "); its colours are made as without it");
        else if (!embedded->KeepsColours())
            transform_ = std::move(embedded);
        if (transform_ || *source.input == ColourInput::Rgb)
            return;
    }
    if (*source.input == ColourInput::Rgb)
        return;
    std::vector<std::uint8_t> standard;
    try {
        standard = ReadFileContents(kStandardCmykProfile);
    } catch (const Exception&) {
    }
    std::string why;
    if (standard.empty() || standard.size() > kStandardProfileLimit) {
        why = "it cannot be read; Debian's libgs-common installs it";
    } else {
        auto transform = std::make_unique<ColourTransform>(standard.data(), standard.size(), *source.input);
        if (transform->Ready()) {
            transform_ = std::move(transform);
            return;
        }
        why = transform->Why();
    }
    warnings_.push_back(std::string("the standard CMYK profile ") + kStandardCmykProfile + " cannot be used (" + why +
                        "); the inks are converted without a profile");
}
