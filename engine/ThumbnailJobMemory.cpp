#include "engine/ThumbnailJobMemory.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/RoundUp.h"
#include "codec/ExifOrientation.h"
#include "codec/Metadata.h"
#include "engine/TJPEGImage.h"
#include "memory/MemoryBudget.h"
#include "thumbnail/AttentionCrop.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailPlan.h"
#include "thumbnail/ThumbnailSettings.h"

namespace {

std::uint64_t Side(int side)
{
    return side > 0 ? std::uint64_t(side) : 0;
}

// The encoder's copy of the pixels, its working memory and its output. JPEG writes at most 2 x 2 subsampled YCbCr
// (full chroma doubles it): per 16 x 16 block of pixels six 8 x 8 blocks, which even at their worst take no more
// than 3 bytes a pixel (libjpeg-turbo's tjBufSize bound), plus the headers; the output doubles as it grows, so it
// may hold up to twice that; a progressive encoding also keeps every block's coefficients, 1.5 of 2 bytes each a
// pixel. The other encoders' figures are the peaks measured beside JPEG's for thumbnails of 0.3 to 11 megapixels of
// a noisy photograph, rounded up: WebP about 6 bytes a pixel more than JPEG, libaom 18 to 31 more and some 12 MiB
// whatever the size, PNG about 4 more.
std::uint64_t SavingBytes(const ThumbnailSettings& settings, std::uint64_t width, std::uint64_t height,
                          bool progressive)
{
    const std::uint64_t pixels = width * height;
    const std::uint64_t copy = RoundUp(width * 3, 4) * height;
    switch (settings.format) {
    case TImageFormat::Webp:
        return copy + pixels * 12 + (std::uint64_t(4) << 20);
    case TImageFormat::Avif:
        return copy + pixels * 40 + (std::uint64_t(24) << 20);
    case TImageFormat::Png:
        return copy + pixels * 10 + (std::uint64_t(2) << 20);
    case TImageFormat::Jpeg:
        break;
    }
    const std::uint64_t padded = RoundUp(width, 16) * RoundUp(height, 16) * (settings.fullChroma ? 2 : 1);
    return copy + 2 * (padded * 3 + 2048) + (progressive ? padded * 3 : 0);
}

// exiv2 parsing metadata holds every entry with its value, and the XMP toolkit a tree of its packet: a bounded
// allowance of this many times the bytes it parses, on top of the bytes themselves, and a fixed part for the
// toolkit's own tables. A judged allowance, not a measured peak.
constexpr std::uint64_t kMetadataParseFactor = 16;
constexpr std::uint64_t kMetadataFixedBytes = std::uint64_t(1) << 20;

std::uint64_t MetadataParseBytes(std::uint64_t metadata)
{
    return metadata * (kMetadataParseFactor + 1) + kMetadataFixedBytes;
}

// Writing metadata into an encoded file: the changed metadata and exiv2's parse of it, its copy of the file and
// the file it writes, and the file handed back, each at most the largest a thumbnail's file can be (3 bytes a
// pixel of 16 x 16 blocks twice over for JPEG, more than any of the other formats takes) with the metadata.
std::uint64_t MetadataWritingBytes(std::uint64_t metadata, std::uint64_t width, std::uint64_t height)
{
    const std::uint64_t largestFile = RoundUp(width, 16) * RoundUp(height, 16) * 6 + 65536 + metadata;
    return MetadataParseBytes(metadata) + 3 * largestFile;
}

}  // namespace

std::uint64_t ThumbnailJobMemory::Total() const
{
    std::uint64_t total = file + metadata + decoding + colour;
    std::uint64_t largestStep = 0;
    for (const ThumbnailPieces& pieces : thumbnails) {
        total += pieces.thumbnail;
        largestStep = std::max(largestStep, pieces.turned + pieces.cutting + pieces.saving);
    }
    return total + largestStep;
}

std::uint64_t DisplayBitmapBytes(const TThumbnailSize& size)
{
    return Side(size.Width) * 4 * Side(size.Height);
}

std::uint64_t SmoothDecodingBytes(JpegDecompressor& decompressor, const std::vector<ThumbnailPieces>& thumbnails)
{
    std::vector<TSmoothTarget> targets;
    for (const ThumbnailPieces& pieces : thumbnails)
        if (pieces.stored.Width > 0 && pieces.stored.Height > 0)
            targets.push_back({pieces.stored.Width, pieces.stored.Height, nullptr});
    return SmoothThumbnailBytes(decompressor, targets);
}

ThumbnailJobMemory ThumbnailJobBytes(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation,
                                     const std::vector<TThumbnailBox>& sizes)
{
    ThumbnailJobMemory memory;
    memory.file = picture.FileBytes();
    const std::vector<std::uint8_t>& file = picture.FileData();
    const std::uint64_t metadataBytes = settings.keepMetadata ? JpegMetadataBytes(file.data(), file.size()) : 0;
    if (settings.keepMetadata)
        memory.metadata = MetadataParseBytes(metadataBytes);
    const bool swapped = SwapsSides(orientation);
    bool anyPixels = false;
    for (const TThumbnailBox& size : sizes) {
        ThumbnailPieces pieces;
        // Also for an empty picture, whose size raises as the window's sizing does.
        const TThumbnailPlan plan =
            PlanThumbnail(size, settings.crop, settings.enlarge, picture.Width(), picture.Height(), swapped);
        pieces.stored = plan.scaled;
        if (plan.cropped && settings.crop == TCrop::Centre && !settings.smooth) {
            const TRect kept = StoredRect(plan.kept, orientation, plan.scaled.Width, plan.scaled.Height);
            pieces.stored = {kept.Width(), kept.Height()};
            pieces.drawn = TRect{-kept.Left, -kept.Top, plan.scaled.Width - kept.Left, plan.scaled.Height - kept.Top};
        } else if (plan.cropped) {
            pieces.cut = true;
            pieces.attention = settings.crop == TCrop::Attention;
            pieces.kept = plan.kept;
        }
        pieces.thumbnail = DisplayBitmapBytes(pieces.stored);
        // Sized before anything is decoded, as the window sizes its thumbnail: a thumbnail too large for the memory
        // fails as the bitmap's own check fails, whatever the file holds.
        if (pieces.thumbnail > AvailableMemoryBytes())
            throw EOutOfResources();
        // OrientBitmap makes a turned copy for orientations 2 to 8; other values share the pixels.
        if (orientation >= 2 && orientation <= 8)
            pieces.turned = pieces.thumbnail;
        std::uint64_t shownWidth = Side(swapped ? pieces.stored.Height : pieces.stored.Width);
        std::uint64_t shownHeight = Side(swapped ? pieces.stored.Width : pieces.stored.Height);
        if (pieces.cut) {
            pieces.cutting = DisplayBitmapBytes({pieces.kept.Width(), pieces.kept.Height()});
            if (pieces.attention)
                pieces.cutting += AttentionBytes(int(shownWidth), int(shownHeight));
            shownWidth = Side(pieces.kept.Width());
            shownHeight = Side(pieces.kept.Height());
        }
        pieces.saving = SavingBytes(settings, shownWidth, shownHeight, picture.ProgressiveEncoding());
        if (settings.keepMetadata)
            pieces.saving += MetadataWritingBytes(metadataBytes, shownWidth, shownHeight);
        anyPixels = anyPixels || (pieces.stored.Width > 0 && pieces.stored.Height > 0);
        memory.thumbnails.push_back(pieces);
    }
    if (settings.smooth && anyPixels && picture.Decompressor())
        memory.decoding = SmoothDecodingBytes(*picture.Decompressor(), memory.thumbnails);
    else
        memory.decoding =
            picture.DecodingBytes(settings.smooth ? JpegCodings::WithArithmetic : JpegCodings::HuffmanOnly);
    return memory;
}
