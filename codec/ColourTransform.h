#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What the pixels a transform takes hold: R, G, B, or four inks C, M, Y, K with 0 for no ink, or Adobe's
// inverted inks (255 for no ink).
enum class ColourInput { Rgb, Inks, InvertedInks };

// The most a transform built from a profile of profileBytes holds at once (the profile's copy while it is read,
// its parsed tables and the transform's own tables): LittleCMS gets no more, so that what a job reserves for it
// is what it may use.
std::uint64_t ColourTransformBytes(std::size_t profileBytes);

struct ColourTransformState;

// A LittleCMS transform from an ICC profile held in memory to LittleCMS's built-in sRGB, perceptual intent, no
// black-point compensation. Everything LittleCMS allocates or reports goes to this object alone: its memory is
// limited to ColourTransformBytes and its messages are kept, never printed, so that a damaged profile only makes
// a transform that is not Ready.
class ColourTransform {
public:
    ColourTransform(const std::uint8_t* profile, std::size_t size, ColourInput input);
    ~ColourTransform();
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    // False when the profile cannot be used; Why says why in a few words.
    bool Ready() const;
    const std::string& Why() const;
    ColourInput Input() const;
    // Whether the transform leaves every colour within a level of where it was: an RGB profile that is sRGB in
    // all but name.
    bool KeepsColours() const;
    // Converts pixels pixels (three or four bytes each, as Input says) into R, G, B; in and rgb must not overlap.
    void ToSrgb(const std::uint8_t* in, std::uint8_t* rgb, std::size_t pixels) const;

private:
    std::unique_ptr<ColourTransformState> state_;
};
