/*
 * Tests ColourTransform against reference conversions to sRGB from colour::PillowToSrgb. The same
 * flat samples go through both, and no output byte may differ from the reference by more than 2.
 * KeepsColours must be false for the CMYK and Adobe RGB profiles and true for an sRGB profile.
 * Damaged or mismatched profiles must leave the transform not Ready, with a non-empty reason from
 * Why.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ColourReference.h"
#include "JpegFixtures.h"
#include "codec/ColourTransform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ghostscript()
{
    return fixtures::ReadFileBytes(colour::kGhostscriptCmyk);
}

// Flat colours over the cube's corners, its middle and some mixtures.
Bytes Samples(int channels)
{
    Bytes samples;
    const int levels[] = {0, 37, 128, 201, 255};
    // Channel c of pixel i takes levels[(i * (c + 2) + c + i / 5) % 5]; for four channels pixel 1
    // gets indices 2, 4, 1 and 3, so 128, 255, 37 and 201.
    for (int i = 0; i < 60; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::uint8_t>(levels[(i * (c + 2) + c + i / 5) % 5]));
    return samples;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    // Buffers of different lengths start at 256, above any byte difference, so they fail every
    // bound these tests set; otherwise the result is the largest difference of any byte pair.
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

struct InkCase {
    ColourInput input;
    const char* name;
};

class InkTransformTest : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkTransformTest, InksGoThroughGhostscriptsProfileAsPillowConvertsThem)
{
    const Bytes profile = Ghostscript();
    // The reference profile is read from disk, so a missing file stops the test with a hint.
    ASSERT_FALSE(profile.empty()) << colour::kGhostscriptCmyk << " is missing: install libgs-common";
    const Bytes inks = Samples(4);
    std::string failure;
    const Bytes expected = colour::PillowToSrgb(profile, "CMYK", inks, failure);
    ASSERT_TRUE(failure.empty()) << failure;

    const ColourTransform transform(profile.data(), profile.size(), GetParam().input);
    ASSERT_TRUE(transform.Ready()) << transform.Why();
    EXPECT_FALSE(transform.KeepsColours());
    Bytes given = inks;
    // For InvertedInks the transform gets 255 minus each ink while the reference got the plain
    // inks, so the transform must undo the inversion to match.
    if (GetParam().input == ColourInput::InvertedInks)
        for (std::uint8_t& sample : given)
            sample = static_cast<std::uint8_t>(255 - sample);
    // Three output bytes per four-channel pixel: 60 pixels give 180 bytes.
    Bytes rgb(inks.size() / 4 * 3);
    transform.ToSrgb(given.data(), rgb.data(), inks.size() / 4);
    EXPECT_LE(LargestDifference(rgb, expected), 2);
}

INSTANTIATE_TEST_SUITE_P(Inks, InkTransformTest,
                         ::testing::Values(InkCase{ColourInput::Inks, "Plain"},
                                           InkCase{ColourInput::InvertedInks, "Adobe"}),
                         [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

TEST(ColourTransformTest, AdobeRgbGoesToSrgbAsPillowConvertsIt)
{
    const Bytes profile = colour::AdobeRgbProfile();
    ASSERT_FALSE(profile.empty());
    const Bytes colours = Samples(3);
    std::string failure;
    const Bytes expected = colour::PillowToSrgb(profile, "RGB", colours, failure);
    ASSERT_TRUE(failure.empty()) << failure;

    const ColourTransform transform(profile.data(), profile.size(), ColourInput::Rgb);
    ASSERT_TRUE(transform.Ready()) << transform.Why();
    EXPECT_FALSE(transform.KeepsColours());
    Bytes rgb(colours.size());
    transform.ToSrgb(colours.data(), rgb.data(), colours.size() / 3);
    EXPECT_LE(LargestDifference(rgb, expected), 2);
    // Adobe RGB's green is far outside sRGB: it must not come back as it went in.
    EXPECT_GT(LargestDifference(rgb, colours), 20);
}

TEST(ColourTransformTest, AnSrgbProfileKeepsTheColours)
{
    const Bytes profile = colour::SrgbProfile();
    const ColourTransform transform(profile.data(), profile.size(), ColourInput::Rgb);
    ASSERT_TRUE(transform.Ready()) << transform.Why();
    EXPECT_TRUE(transform.KeepsColours());
}

struct DamagedCase {
    const char* name;
    Bytes profile;
    ColourInput input;
};

Bytes Cut(Bytes bytes, std::size_t size)
{
    // Never grows the buffer: a size past its end returns it whole.
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// Every tag's offset pointed past the end, as a profile cut short after its tag table would have them.
Bytes TagsPastTheEnd(Bytes bytes)
{
    // The tag count is the big-endian 32-bit value after the 128-byte header; each 12-byte entry
    // after it has its offset in bytes 4 to 7, and the loop stops at the buffer's end if the count
    // runs past it.
    const std::size_t tags = (std::size_t(bytes[128]) << 24) | (bytes[129] << 16) | (bytes[130] << 8) | bytes[131];
    for (std::size_t i = 0; i < tags && 132 + 12 * i + 12 <= bytes.size(); ++i)
        for (int k = 0; k < 4; ++k)
            bytes[132 + 12 * i + 4 + k] = 0x7F;
    return bytes;
}

Bytes Noise(std::size_t size)
{
    Bytes bytes(size);
    // A fixed seed gives the same noise on every run; each byte is the top byte of the state.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TEST(ColourTransformTest, AProfileThatCannotBeUsedMakesNoTransformAndSaysWhy)
{
    const Bytes adobe = colour::AdobeRgbProfile();
    const Bytes cmyk = Ghostscript();
    ASSERT_FALSE(cmyk.empty());
    const std::vector<DamagedCase> cases = {
        {"empty", {}, ColourInput::Rgb},
        {"a few bytes", Cut(adobe, 10), ColourInput::Rgb},
        {"the header alone", Cut(adobe, 128), ColourInput::Rgb},
        {"cut in its tags", Cut(adobe, adobe.size() / 2), ColourInput::Rgb},
        {"CMYK cut after its tag table", Cut(cmyk, 1024), ColourInput::InvertedInks},
        {"tags past the end", TagsPastTheEnd(adobe), ColourInput::Rgb},
        {"noise", Noise(4096), ColourInput::Inks},
        {"RGB for inks", adobe, ColourInput::InvertedInks},
        {"CMYK for RGB", cmyk, ColourInput::Rgb},
    };
    // Covers empty and truncated data, a broken tag table, noise, and valid profiles whose colour
    // space does not match the given input.
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ColourTransform transform(c.profile.data(), c.profile.size(), c.input);
        EXPECT_FALSE(transform.Ready());
        EXPECT_FALSE(transform.Why().empty());
    }
}

}  // namespace
