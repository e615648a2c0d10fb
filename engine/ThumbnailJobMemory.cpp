#include "engine/ThumbnailJobMemory.h"

#include "base/Exceptions.h"
#include "base/RoundUp.h"
#include "codec/ExifOrientation.h"
#include "engine/TJPEGImage.h"
#include "memory/MemoryBudget.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailSettings.h"

namespace {

std::uint64_t Side(int side)
{
    return side > 0 ? std::uint64_t(side) : 0;
}

// The encoder writes 2 x 2 subsampled YCbCr: per 16 x 16 block of pixels six 8 x 8 blocks, which even at their
// worst take no more than 3 bytes a pixel (libjpeg-turbo's tjBufSize bound), plus the headers. The output
// doubles as it grows, so it may hold up to twice that; a progressive encoding also keeps every block's
// coefficients, 1.5 of 2 bytes each a pixel. The encoder reads a 24-bit copy of the bitmap.
std::uint64_t SavingBytes(std::uint64_t width, std::uint64_t height, bool progressive)
{
    const std::uint64_t padded = RoundUp(width, 16) * RoundUp(height, 16);
    const std::uint64_t copy = RoundUp(width * 3, 4) * height;
    return copy + 2 * (padded * 3 + 2048) + (progressive ? padded * 3 : 0);
}

}  // namespace

std::uint64_t DisplayBitmapBytes(const TThumbnailSize& size)
{
    return Side(size.Width) * 4 * Side(size.Height);
}

ThumbnailJobMemory ThumbnailJobBytes(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation)
{
    ThumbnailJobMemory memory;
    memory.file = picture.FileBytes();
    // Also for an empty picture, whose size raises as the window's sizing does.
    const bool swapped = SwapsSides(orientation);
    memory.stored = StoredThumbnailSize(settings.size, settings.enlarge, picture.Width(), picture.Height(), swapped);
    memory.thumbnail = DisplayBitmapBytes(memory.stored);
    // Sized before anything is decoded, as the window sizes its thumbnail: a thumbnail too large for the memory
    // fails as the bitmap's own check fails, whatever the file holds.
    if (memory.thumbnail > AvailableMemoryBytes())
        throw EOutOfResources();
    const bool smooth =
        settings.smooth && memory.stored.Width > 0 && memory.stored.Height > 0 && picture.Decompressor();
    if (smooth)
        memory.decoding = SmoothThumbnailBytes(*picture.Decompressor(), memory.stored.Width, memory.stored.Height);
    else
        memory.decoding =
            picture.DecodingBytes(settings.smooth ? JpegCodings::WithArithmetic : JpegCodings::HuffmanOnly);
    // OrientBitmap makes a turned copy for orientations 2 to 8; other values share the pixels.
    if (orientation >= 2 && orientation <= 8)
        memory.turned = memory.thumbnail;
    const std::uint64_t shownWidth = Side(swapped ? memory.stored.Height : memory.stored.Width);
    const std::uint64_t shownHeight = Side(swapped ? memory.stored.Width : memory.stored.Height);
    memory.saving = SavingBytes(shownWidth, shownHeight, picture.ProgressiveEncoding());
    return memory;
}
