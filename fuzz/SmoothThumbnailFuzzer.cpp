#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "PinnedMemory.h"
#include "base/Exceptions.h"
#include "codec/JpegHeader.h"
#include "graphics/TBitmap.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailSize.h"

// Bytes as the source of a smooth thumbnail: decoded while shrinking, filtered as the rows arrive, then turned.
// Any of our exceptions is a proper answer to a bad file; a crash, a sanitizer report or a broken property is a
// finding. The seeds are the picture seeds of jpeg_thumbnail_fuzzer.

namespace {

constexpr std::uint64_t kMemoryBytes = std::uint64_t(256) << 20;
// tolvaner-thumb's default pixel limit: larger pictures are refused before anything is decoded, and a few hundred
// bytes that declare 65500 x 65500 would otherwise spend their time decoding the padding of a picture never sent.
constexpr std::uint64_t kMostPixels = std::uint64_t(16383) * 16383;

void MakeSmoothThumbnail(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const JpegHeader header = ReadJpegHeader(data, size);
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > kMostPixels)
        return;
    // Shrinking and enlarging both, by a size that varies with the input.
    const int n = 1 + static_cast<int>(size % 48);
    const TThumbnailSize side = ThumbnailSize(n, header.width, header.height);
    if (side.Width <= 0 || side.Height <= 0)
        return;
    TBitmap thumbnail;
    DecodeSmoothThumbnail(data, size, side.Width, side.Height, thumbnail);
    FUZZ_CHECK(thumbnail.Width() == side.Width && thumbnail.Height() == side.Height);
    FUZZ_CHECK(thumbnail.PixelFormat() == TPixelFormat::pfDevice && thumbnail.HasPixels());

    const int orientation = static_cast<int>(size % 9);
    TBitmap shown;
    OrientBitmap(thumbnail, orientation, shown);
    const bool swapped = orientation >= 5;
    FUZZ_CHECK(shown.Width() == (swapped ? side.Height : side.Width));
    FUZZ_CHECK(shown.Height() == (swapped ? side.Width : side.Height));
    // A corner keeps its colour wherever the orientation takes it.
    const QRgb corner = thumbnail.Pixel(0, 0);
    const QRgb a = shown.Pixel(0, 0), b = shown.Pixel(shown.Width() - 1, 0);
    const QRgb c = shown.Pixel(0, shown.Height() - 1), d = shown.Pixel(shown.Width() - 1, shown.Height() - 1);
    FUZZ_CHECK(corner == a || corner == b || corner == c || corner == d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const PinnedMemory pinned(kMemoryBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        MakeSmoothThumbnail(data, size);
    } catch (const Exception&) {
    }
    return 0;
}
