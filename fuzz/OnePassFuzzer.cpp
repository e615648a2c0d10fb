#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PinnedMemory.h"
#include "base/Exceptions.h"
#include "codec/JpegDecoder.h"
#include "engine/TJPEGImage.h"
#include "graphics/Stretch.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
#include "thumbnail/ThumbnailDecoder.h"
#include "thumbnail/ThumbnailSize.h"

// Bytes as a source file, drawn into thumbnails of several sizes (0, 1, one that varies with the input, and an
// enlargement) in one pass and by the full decoding with the stretch after it. Both must end alike: the same
// exception text, or the same pixels; a failed drawing leaves its thumbnail as it was.

namespace {

constexpr std::uint64_t kMemoryBytes = std::uint64_t(256) << 20;
const std::string kNoError = "(no exception)";

struct Outcome {
    std::string error = kNoError;
    bool whitePending = false;
    QImage pixels;
};

template <typename Draw>
Outcome Run(const TThumbnailSize& size, Draw draw)
{
    TBitmap thumbnail;
    thumbnail.SetWidth(size.Width);
    thumbnail.SetHeight(size.Height);
    Outcome outcome;
    try {
        draw(thumbnail, TRect{0, 0, size.Width, size.Height});
    } catch (const Exception& e) {
        outcome.error = e.Message();
    }
    outcome.whitePending = thumbnail.WhitePending();
    outcome.pixels = thumbnail.Image();
    return outcome;
}

void Compare(const std::uint8_t* data, std::size_t size, const TThumbnailSize& side)
{
    const Outcome full = Run(side, [&](TBitmap& thumbnail, const TRect& rect) {
        TMemoryReservation reservation;
        TMemoryShare share(reservation);
        const auto decoded = DecodeJpegToBitmap(data, size, TJPEGPixelFormat::jf24Bit, share);
        StretchCopy(*decoded, thumbnail, rect);
    });
    const Outcome one =
        Run(side, [&](TBitmap& thumbnail, const TRect& rect) { DecodeJpegOnto(data, size, thumbnail, rect); });
    if (one.error != full.error)
        std::fprintf(stderr, "one pass: %s, full decoding: %s\n", one.error.c_str(), full.error.c_str());
    // The one pass holds no full-size bitmap, so it may make a picture whose full decoding does not fit.
    if (full.error == EOutOfResources().Message() && one.error == kNoError)
        return;
    FUZZ_CHECK(one.error == full.error);
    FUZZ_CHECK(one.whitePending == full.whitePending);
    FUZZ_CHECK(one.pixels == full.pixels);
    if (full.error != kNoError)
        FUZZ_CHECK(one.whitePending || one.pixels.isNull());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const PinnedMemory pinned(kMemoryBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The sides as the header gives them, through the same header reading the program uses; bytes it refuses
    // are still drawn at sizes 0 and 1, where both ways must fail alike.
    int width = 1;
    int height = 1;
    try {
        TJPEGImage picture;
        picture.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
        width = std::max(picture.Width(), 1);
        height = std::max(picture.Height(), 1);
    } catch (const Exception&) {
    }
    const int longer = std::max(width, height);
    std::vector<int> sizes = {0, 1, 1 + static_cast<int>(size % 48)};
    // Enlarged only where the thumbnail stays small, so that a run measures decoding, not filling.
    if (longer <= 64)
        sizes.push_back(2 * longer + 1);
    for (const int n : sizes)
        Compare(data, size, ThumbnailSize(n, width, height));
    return 0;
}
