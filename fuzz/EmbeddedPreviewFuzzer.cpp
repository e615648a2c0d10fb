#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "FuzzCheck.h"
#include "base/Exceptions.h"
#include "codec/EmbeddedPreview.h"
#include "codec/JpegDecompressor.h"

namespace {

// Every preview found lies within the bytes, starts with SOI and has sides; their number stays bounded; the one
// chosen is one of them; and libjpeg reads each one's header within its bytes (or refuses it).
void Check(const std::vector<std::uint8_t>& bytes, bool readHeaders)
{
    const std::vector<TEmbeddedPreview> found = FindEmbeddedPreviews(bytes.data(), bytes.size());
    FUZZ_CHECK(found.size() <= 32);
    for (const TEmbeddedPreview& preview : found) {
        FUZZ_CHECK(preview.offset <= bytes.size() && preview.size <= bytes.size() - preview.offset);
        FUZZ_CHECK(preview.size >= 4 && bytes[preview.offset] == 0xFF && bytes[preview.offset + 1] == 0xD8);
        FUZZ_CHECK(preview.width > 0 && preview.height > 0);
        FUZZ_CHECK(preview.components == 1 || preview.components == 3 || preview.components == 4);
        if (!readHeaders)
            continue;
        try {
            // A copy of exactly the preview's size, so that the sanitizers see libjpeg read past it.
            const std::vector<std::uint8_t> own(bytes.begin() + std::ptrdiff_t(preview.offset),
                                                bytes.begin() + std::ptrdiff_t(preview.offset + preview.size));
            JpegDecompressor decompressor(own.data(), own.size());
            FUZZ_CHECK(int(decompressor.Info().image_width) == preview.width);
            FUZZ_CHECK(int(decompressor.Info().image_height) == preview.height);
        } catch (const Exception&) {
        }
    }
    for (const int longest : {1, 160, 1920}) {
        const TPreviewNeed need{found.empty() ? 600 : found.back().width * 2,
                                found.empty() ? 400 : found.back().height * 2, 3, longest};
        const std::optional<TEmbeddedPreview> chosen = ChooseEmbeddedPreview(found, need);
        if (!chosen)
            continue;
        bool listed = false;
        for (const TEmbeddedPreview& preview : found)
            listed = listed || preview.offset == chosen->offset;
        FUZZ_CHECK(listed);
        FUZZ_CHECK(std::max(chosen->width, chosen->height) >= longest);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Check(std::vector<std::uint8_t>(data, data + size), true);
    // The same file cut short anywhere in its headers.
    for (std::size_t cut = 0; cut < size && cut < 256; ++cut)
        Check(std::vector<std::uint8_t>(data, data + cut), false);
    return 0;
}
