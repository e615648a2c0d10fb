#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "codec/ColourTransform.h"

// Any bytes as a photograph's ICC profile, for each kind of colours: LittleCMS reads them within the memory the
// transform allows, and either makes a transform that converts every sample (the sanitizers watch its reads) or
// none, saying why.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> copy(data, data + size);
    std::vector<std::uint8_t> samples(4 * 256);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 37 + i / 4);
    for (const ColourInput input : {ColourInput::Rgb, ColourInput::Inks, ColourInput::InvertedInks}) {
        const ColourTransform transform(copy.data(), copy.size(), input);
        if (!transform.Ready()) {
            FUZZ_CHECK(!transform.Why().empty());
            continue;
        }
        std::vector<std::uint8_t> rgb(3 * 256);
        transform.ToSrgb(samples.data(), rgb.data(), 256);
    }
    return 0;
}
