#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ColourReference.h"
#include "JpegEdits.h"
#include "ThumbFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four flat patches, one in each quarter, and the spots at their middles.
const std::vector<colour::Spot> kSpots = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

void InkPatches(int x, int y, std::uint8_t* inks)
{
    static const std::uint8_t patches[4][4] = {{30, 120, 200, 40}, {200, 20, 60, 10}, {0, 0, 0, 230}, {90, 90, 0, 0}};
    const std::uint8_t* patch = patches[(y >= 64 ? 2 : 0) + (x >= 128 ? 1 : 0)];
    std::copy(patch, patch + 4, inks);
}

void ColourPatches(int x, int y, std::uint8_t* rgb)
{
    static const std::uint8_t patches[4][3] = {{20, 200, 40}, {230, 40, 30}, {128, 128, 128}, {40, 60, 220}};
    const std::uint8_t* patch = patches[(y >= 64 ? 2 : 0) + (x >= 128 ? 1 : 0)];
    std::copy(patch, patch + 3, rgb);
}

fixtures::JpegRecipe Patches(fixtures::Colour kind)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(256, 128, kind);
    recipe.quality = 100;
    if (kind == fixtures::Colour::YCbCr)
        recipe.pixel = ColourPatches;
    else
        recipe.pixel = InkPatches;
    return recipe;
}

Bytes WithProfile(const fixtures::JpegRecipe& recipe, const Bytes& profile)
{
    return edits::WithIccProfile(fixtures::MakeJpeg(recipe), profile, 65519);
}

Bytes Ghostscript()
{
    return fixtures::ReadFileBytes(colour::kGhostscriptCmyk);
}

// A profile LittleCMS cannot read: the Adobe RGB one cut off after its tag table.
Bytes Damaged()
{
    Bytes profile = colour::AdobeRgbProfile();
    profile.resize(160);
    return profile;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

class Colour : public ThumbFixture {
protected:
    // The thumbnail of the photograph made with the options, as a PNG (lossless, so that only the conversion is
    // compared), its pixels at the spots; the run must succeed without a word on standard error.
    Bytes ThumbnailSpots(const std::string& photo, std::vector<std::string> options)
    {
        options.insert(options.end(), {"-q", "-s", "64", "--format", "png", photo});
        const ThumbRun run = Thumb(options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string failure;
        const Bytes spots = colour::PillowPixelsAt(photo.substr(0, photo.size() - 4) + "_thumb.png", kSpots, failure);
        EXPECT_EQ(failure, "");
        return spots;
    }

    // The JPEG thumbnail a run with the options makes of the bytes, in a file of its own.
    Bytes ThumbnailBytes(const Bytes& photo, std::vector<std::string> options, std::string* err = nullptr)
    {
        const std::string path = File("bytes/" + std::to_string(made++) + ".jpg", photo);
        options.insert(options.end(), {"-q", "-s", "48", path});
        const ThumbRun run = Thumb(options);
        EXPECT_EQ(run.status, 0) << run.err;
        if (err)
            *err = run.err;
        else
            EXPECT_EQ(run.err, "");
        return fixtures::ReadFileBytes(path.substr(0, path.size() - 4) + "_thumb.JPG");
    }

    int made = 0;
};

struct ColourCase {
    const char* label;
    fixtures::Colour kind;
    Bytes profile;  // the photograph's own; inks without one go through Ghostscript's
    std::vector<std::string> options;
};

TEST_F(Colour, ColoursGoThroughTheProfileAsPillowConvertsThem)
{
    const Bytes cmyk = Ghostscript();
    ASSERT_FALSE(cmyk.empty()) << colour::kGhostscriptCmyk << " is missing: install libgs-common";
    const Bytes ps = fixtures::ReadFileBytes(colour::kGhostscriptPsCmyk);
    const Bytes adobe = colour::AdobeRgbProfile();
    const ColourCase cases[] = {
        {"CMYK with its profile, smooth", fixtures::Colour::Cmyk, cmyk, {"--smooth"}},
        {"CMYK with its profile, exact", fixtures::Colour::Cmyk, cmyk, {"--to-srgb"}},
        {"CMYK with its profile, smooth to sRGB", fixtures::Colour::Cmyk, cmyk, {"--smooth", "--to-srgb"}},
        {"CMYK with another profile, smooth", fixtures::Colour::Cmyk, ps, {"--smooth"}},
        {"CMYK with another profile, exact", fixtures::Colour::Cmyk, ps, {"--to-srgb"}},
        {"CMYK without a profile, smooth", fixtures::Colour::Cmyk, {}, {"--smooth"}},
        {"CMYK without a profile, exact", fixtures::Colour::Cmyk, {}, {"--to-srgb"}},
        {"YCCK with its profile, smooth", fixtures::Colour::Ycck, ps, {"--smooth"}},
        {"YCCK without a profile, exact, turned", fixtures::Colour::Ycck, {}, {"--to-srgb", "-a"}},
        {"Adobe RGB, exact", fixtures::Colour::YCbCr, adobe, {"--to-srgb"}},
        {"Adobe RGB, smooth", fixtures::Colour::YCbCr, adobe, {"--to-srgb", "--smooth"}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.label);
        const fixtures::JpegRecipe recipe = Patches(c.kind);
        const std::string photo = File(std::to_string(made++) + ".jpg",
                                       c.profile.empty() ? fixtures::MakeJpeg(recipe) : WithProfile(recipe, c.profile));
        std::string failure;
        const Bytes expected =
            colour::PillowSrgbAt(photo, c.profile.empty() ? colour::kGhostscriptCmyk : "", kSpots, failure);
        ASSERT_EQ(failure, "");
        const Bytes made = ThumbnailSpots(photo, c.options);
        EXPECT_LE(LargestDifference(made, expected), 2);
        // Against the colours as decoded without a profile, that is far.
        const Bytes plain = colour::PillowPixelsAt(photo, kSpots, failure);
        EXPECT_GT(LargestDifference(plain, expected), 10);
    }
}

struct UnchangedCase {
    const char* label;
    Bytes photo;
    Bytes without;  // the same photograph without its profile
    std::vector<std::string> options;
    std::vector<std::string> plain;  // the options its thumbnail must match with the photograph without profile
};

TEST_F(Colour, WithoutTheOptionsOrWhereNothingIsToConvertTheThumbnailIsAsBefore)
{
    // Not Ghostscript's default profile, whose conversion would be that of a photograph without one.
    const Bytes ps = fixtures::ReadFileBytes(colour::kGhostscriptPsCmyk);
    ASSERT_FALSE(ps.empty());
    const fixtures::JpegRecipe inks = Patches(fixtures::Colour::Cmyk);
    const fixtures::JpegRecipe rgb = Patches(fixtures::Colour::YCbCr);
    const fixtures::JpegRecipe grey = fixtures::Recipe(256, 128, fixtures::Colour::Grey);
    const UnchangedCase cases[] = {
        {"CMYK, exact", WithProfile(inks, ps), fixtures::MakeJpeg(inks), {}, {}},
        {"CMYK, exact, turned", WithProfile(inks, ps), fixtures::MakeJpeg(inks), {"-a"}, {"-a"}},
        {"Adobe RGB, exact", WithProfile(rgb, colour::AdobeRgbProfile()), fixtures::MakeJpeg(rgb), {}, {}},
        {"Adobe RGB, smooth",
         WithProfile(rgb, colour::AdobeRgbProfile()),
         fixtures::MakeJpeg(rgb),
         {"--smooth"},
         {"--smooth"}},
        {"sRGB to sRGB", WithProfile(rgb, colour::SrgbProfile()), fixtures::MakeJpeg(rgb), {"--to-srgb"}, {}},
        {"grey to sRGB", WithProfile(grey, colour::AdobeRgbProfile()), fixtures::MakeJpeg(grey), {"--to-srgb"}, {}},
        {"grey, smooth, to sRGB",
         fixtures::MakeJpeg(grey),
         fixtures::MakeJpeg(grey),
         {"--to-srgb", "--smooth"},
         {"--smooth"}},
    };
    for (const UnchangedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes made = ThumbnailBytes(c.photo, c.options);
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(made == ThumbnailBytes(c.without, c.plain));
    }
}

TEST_F(Colour, ADamagedProfileIsAWarningAndThePhotographIsMadeAsWithoutIt)
{
    const struct {
        const char* label;
        fixtures::JpegRecipe recipe;
        std::vector<std::string> options;
    } cases[] = {
        {"Adobe RGB, exact", Patches(fixtures::Colour::YCbCr), {"--to-srgb"}},
        {"CMYK, smooth", Patches(fixtures::Colour::Cmyk), {"--smooth"}},
        {"CMYK, exact", Patches(fixtures::Colour::Cmyk), {"--to-srgb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string err;
        const Bytes made = ThumbnailBytes(WithProfile(c.recipe, Damaged()), c.options, &err);
        EXPECT_NE(err.find(": warning: the photograph's ICC profile cannot be used ("), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(made == ThumbnailBytes(fixtures::MakeJpeg(c.recipe), c.options));
    }
}

// Ghostscript's profile hidden by an empty file system over its folder, in a mount namespace of the run's own.
TEST_F(Colour, InksWithoutAnyProfileAreConvertedPlainlyWithAWarning)
{
    if (geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "hiding the standard profile needs root and a mount namespace (unshare -m)";
    const std::string photo = Photo("plain.jpg", Patches(fixtures::Colour::Cmyk));
    const std::string folder =
        std::string(colour::kGhostscriptCmyk).substr(0, std::string(colour::kGhostscriptCmyk).rfind('/'));
    const std::string err = Path("err.txt");
    const std::string command = "unshare -m sh -c 'mount -t tmpfs none \"$0\" && exec \"$@\"' '" + folder + "' '" +
                                ThumbExecutable() + "' -q --smooth -s 64 --format png '" + photo + "' 2>'" + err + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes errBytes = fixtures::ReadFileBytes(err);
    const std::string said(errBytes.begin(), errBytes.end());
    EXPECT_NE(said.find(": warning: the standard CMYK profile " + std::string(colour::kGhostscriptCmyk) +
                        " cannot be used (it cannot be read; Debian's libgs-common installs it); the inks are "
                        "converted without a profile"),
              std::string::npos)
        << said;
    // Ink to light, multiplied by what the black leaves.
    Bytes expected;
    for (const colour::Spot& spot : kSpots) {
        std::uint8_t patch[4];
        InkPatches(int(spot.x * 256), int(spot.y * 128), patch);
        for (int c = 0; c < 3; ++c)
            expected.push_back(static_cast<std::uint8_t>(((255 - patch[c]) * (255 - patch[3]) + 127) / 255));
    }
    std::string failure;
    const Bytes made = colour::PillowPixelsAt(Path("plain_thumb.png"), kSpots, failure);
    ASSERT_EQ(failure, "");
    EXPECT_LE(LargestDifference(made, expected), 2);
}

}  // namespace
