#include "engine/ThumbnailFile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/Exceptions.h"
#include "codec/EmbeddedPreview.h"
#include "codec/ExifOrientation.h"
#include "codec/ImageEncoder.h"
#include "codec/JpegDecompressor.h"
#include "codec/Metadata.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailColour.h"
#include "engine/ThumbnailJobMemory.h"
#include "files/FileIdentity.h"
#include "files/FileReplacement.h"
#include "files/ThumbnailName.h"
#include "graphics/Stretch.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
#include "thumbnail/AttentionCrop.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailDecoder.h"
#include "thumbnail/ThumbnailSize.h"

void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail)
{
    const TThumbnailSize size =
        StoredThumbnailSize(settings.size, settings.enlarge, picture.Width(), picture.Height(), false);
    thumbnail.SetWidth(size.Width);
    thumbnail.SetHeight(size.Height);
    picture.DrawOnce(thumbnail.Canvas(), thumbnail.Canvas().ClipRect());
}

void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source)
{
    picture.Assign(thumbnail);
    picture.SaveToFile(ThumbnailPath(source));
}

namespace {

// The decompressor over the embedded preview the job decodes instead of the photograph, having read its header, with
// memory.decoding set to what its smooth decoding draws; null without smooth, when no preview suits every thumbnail
// (ChooseEmbeddedPreview), when libjpeg refuses the chosen one's header, or when its decoding, larger than the
// photograph's, would make the job more than the whole budget: the photograph is decoded then. The thumbnails keep the
// sides sized from the photograph's header; crops need nothing more, as a smooth crop cuts its part out of the whole
// thumbnail, which comes out the same from either.
std::unique_ptr<JpegDecompressor> EmbeddedPreviewDecompressor(TJPEGImage& picture, const ThumbnailSettings& settings,
                                                              ThumbnailJobMemory& memory)
{
    if (!settings.smooth || !picture.Decompressor())
        return nullptr;
    TPreviewNeed need;
    need.width = picture.Width();
    need.height = picture.Height();
    need.components = picture.Decompressor()->Info().num_components;
    for (const ThumbnailPieces& pieces : memory.thumbnails)
        if (pieces.stored.Width > 0 && pieces.stored.Height > 0)
            need.longestSide = std::max({need.longestSide, pieces.stored.Width, pieces.stored.Height});
    if (need.longestSide == 0)
        return nullptr;
    const std::vector<std::uint8_t>& file = picture.FileData();
    const std::optional<TEmbeddedPreview> chosen =
        ChooseEmbeddedPreview(FindEmbeddedPreviews(file.data(), file.size()), need);
    if (!chosen)
        return nullptr;
    try {
        auto decompressor = std::make_unique<JpegDecompressor>(file.data() + chosen->offset, chosen->size);
        const std::uint64_t decoding = SmoothDecodingBytes(*decompressor, memory.thumbnails);
        // A preview's decoding may hold more than the photograph's: somewhat wider rows at the scale libjpeg picks
        // for it, or, of a progressive preview, every block's coefficients. That is worth its speed unless it would
        // fail a thumbnail that the photograph's decoding makes, as a job larger than the budget fails.
        if (decoding > memory.decoding && memory.Total() - memory.decoding + decoding > AvailableMemoryBytes())
            return nullptr;
        memory.decoding = decoding;
        return decompressor;
    } catch (const Exception&) {
        return nullptr;
    }
}

// Decodes the thumbnails from the embedded preview: false, when libjpeg refuses it or warns of damaged data in it,
// so that the photograph is decoded instead and the thumbnails show nothing of a damaged preview.
bool DecodeEmbeddedPreview(JpegDecompressor& preview, const std::vector<TSmoothTarget>& smooth, TMemoryShare& share,
                           const ColourTransform* colour)
{
    std::vector<std::string> warnings;
    try {
        DecodeSmoothThumbnails(preview, smooth, share, &warnings, colour);
    } catch (const Exception&) {
        return false;
    }
    return warnings.empty();
}

// Decodes the loaded picture once into every stored bitmap, sized before anything is decoded, as the window sizes
// its thumbnail. Smooth thumbnails are filtered; those without pixels, and all without smooth, are drawn as the
// window draws, so that their faults read as the window's. Returns libjpeg's warnings. With embedded, the smooth
// thumbnails are decoded from that preview instead; nothing when it fails to decode.
std::optional<std::vector<std::string>> DecodeStored(TJPEGImage& picture, const ThumbnailSettings& settings,
                                                     const ThumbnailJobMemory& memory, std::vector<TBitmap>& stored,
                                                     TMemoryShare& share, const ColourTransform* colour,
                                                     JpegDecompressor* embedded)
{
    std::vector<TSmoothTarget> smooth;
    std::vector<TDrawTarget> drawn;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        const ThumbnailPieces& pieces = memory.thumbnails[k];
        const TThumbnailSize& size = pieces.stored;
        stored[k].SetWidth(size.Width);
        stored[k].SetHeight(size.Height);
        if (settings.smooth && size.Width > 0 && size.Height > 0)
            smooth.push_back({size.Width, size.Height, &stored[k]});
        else
            drawn.push_back({&stored[k], pieces.drawn ? *pieces.drawn : stored[k].Canvas().ClipRect()});
    }
    if (smooth.empty()) {
        picture.DrawOnce(drawn, share, colour);
        return picture.Warnings();
    }
    if (embedded) {
        if (!DecodeEmbeddedPreview(*embedded, smooth, share, colour))
            return std::nullopt;
        return std::vector<std::string>();
    }
    std::vector<std::string> warnings;
    DecodeSmoothThumbnails(*picture.TakeDecompressor(), smooth, share, &warnings, colour);
    return warnings;
}

// The thumbnail as saved: the turned bitmap, or the part of it a crop keeps, cut into kept.
TBitmap& KeptPart(TBitmap& shown, const ThumbnailPieces& pieces, TBitmap& kept)
{
    if (!pieces.cut)
        return shown;
    const TRect part =
        pieces.attention ? AttentionWindow(shown, pieces.kept.Width(), pieces.kept.Height()) : pieces.kept;
    kept.SetPixelFormat(TPixelFormat::pfDevice);
    kept.SetSize(part.Width(), part.Height());
    StretchCopy(shown, kept, {-part.Left, -part.Top, shown.Width() - part.Left, shown.Height() - part.Top});
    return kept;
}

// The photograph's metadata as the settings keep it: read once, empty without keepMetadata. What exiv2 cannot read
// is left out with a line in warnings.
TMetadata KeptMetadata(const TJPEGImage& picture, const ThumbnailSettings& settings, std::vector<std::string>& warnings)
{
    if (!settings.keepMetadata)
        return {};
    const std::vector<std::uint8_t>& file = picture.FileData();
    return ReadJpegMetadata(file.data(), file.size(), warnings);
}

// The metadata for one thumbnail of shown's sides: never the photograph's preview, GPS as the settings say, and
// with autoOrient orientation 1, since the pixels are turned already; without it the orientation stays, so that
// viewers turn the thumbnail as they turn the photograph.
TMetadata ThumbnailMetadata(const TMetadata& kept, const ThumbnailSettings& settings, const TBitmap& shown)
{
    if (kept.Empty())
        return {};
    TMetadataChanges changes;
    changes.dropPreview = true;
    changes.dropGps = settings.stripGps;
    changes.orientation = settings.autoOrient ? 1 : 0;
    changes.width = shown.Width();
    changes.height = shown.Height();
    return ChangedMetadata(kept, changes);
}

// The thumbnail's file with its metadata; when exiv2 cannot change or write the metadata, the file without it and
// a line in warnings.
std::vector<std::uint8_t> EncodeThumbnail(const TBitmap& shown, TEncoding encoding, const TMetadata& kept,
                                          const ThumbnailSettings& settings, std::vector<std::string>& warnings)
{
    try {
        encoding.metadata = ThumbnailMetadata(kept, settings, shown);
        return EncodeImage(shown, encoding);
    } catch (const EMetadataError& e) {
        warnings.push_back(e.Message() + (e.Detail().empty() ? "" : " (" + e.Detail() + ")") +
                           " and leaves the metadata out");
    }
    encoding.metadata = {};
    return EncodeImage(shown, encoding);
}

// The reservation outlives the picture and the bitmaps live inside the picture's scope, so the bitmaps are
// released first on every path and the reservation last. With tryEmbedded, a preview the settings allow is decoded
// instead of the photograph (reserving what its decoding takes); nothing when it fails to decode, before anything
// is saved or shown.
std::optional<std::vector<ThumbnailResult>> MakeThumbnails(const std::string& source,
                                                           const std::vector<ThumbnailRequest>& requests,
                                                           const ThumbnailSettings& settings,
                                                           const ThumbnailPreview& preview, bool tryEmbedded)
{
    std::vector<TThumbnailBox> sizes;
    for (const ThumbnailRequest& request : requests)
        sizes.push_back(request.size);
    TMemoryReservation job;
    TJPEGImage picture(settings.pixelFormat);
    int orientation = 1;
    ThumbnailJobMemory memory;
    ThumbnailColourSource colourSource;
    // Over the file's bytes: let go before they are.
    std::unique_ptr<JpegDecompressor> embedded;
    for (;;) {
        picture.LoadFromFile(source, job);
        if (settings.admit)
            settings.admit(picture.Width(), picture.Height());
        const std::vector<std::uint8_t>& file = picture.FileData();
        orientation = settings.autoOrient ? ReadExifOrientation(file.data(), file.size()) : 1;
        colourSource = ReadColourSource(picture, settings);
        memory = ThumbnailJobBytes(picture, settings, orientation, sizes);
        memory.colour = colourSource.Bytes();
        if (tryEmbedded)
            embedded = EmbeddedPreviewDecompressor(picture, settings, memory);
        const std::uint64_t need = memory.Total();
        if (need <= job.Bytes() || job.TryGrow(need - job.Bytes()))
            break;
        // Waiting while holding the file's bytes could leave two jobs each waiting for the other's: they are given
        // back, the whole job waits for room holding nothing, and the file is read again.
        embedded.reset();
        picture.LoadFromMemory({});
        colourSource = {};
        job.Release();
        job = TMemoryReservation(need);
    }
    // Every step from here on draws on the job's share and never waits: the share holds all they will hold.
    TMemoryShare share(job);
    const TShareDraw fileBytes(share, memory.file);
    TEncoding encoding;
    encoding.format = settings.format;
    encoding.fastPng = settings.fastPng;
    encoding.quality = settings.quality;
    encoding.progressive = picture.ProgressiveEncoding();
    encoding.fullChroma = settings.fullChroma;
    if (settings.keepProfile)
        encoding.iccProfile = picture.RgbIccProfile();
    const TShareDraw colourBytes(share, memory.colour);
    const ThumbnailColour colour(colourSource);
    const std::optional<TFileIdentity> sourceFile = picture.SourceFile();
    const TShareDraw metadataBytes(share, memory.metadata);
    std::vector<std::string> metadataWarnings;
    const TMetadata keptMetadata = KeptMetadata(picture, settings, metadataWarnings);

    std::uint64_t thumbnailBytes = 0;
    for (const ThumbnailPieces& pieces : memory.thumbnails)
        thumbnailBytes += pieces.thumbnail;
    const TShareDraw storedBytes(share, thumbnailBytes);
    std::vector<TBitmap> stored(requests.size());
    std::vector<std::string> warnings = colour.Warnings();
    const std::optional<std::vector<std::string>> decoded =
        DecodeStored(picture, settings, memory, stored, share, colour.Transform(), embedded.get());
    if (!decoded)
        return std::nullopt;
    warnings.insert(warnings.end(), decoded->begin(), decoded->end());
    warnings.insert(warnings.end(), metadataWarnings.begin(), metadataWarnings.end());

    std::vector<ThumbnailResult> results(requests.size());
    for (std::size_t k = 0; k < requests.size(); ++k) {
        try {
            const TShareDraw turnedBytes(share, memory.thumbnails[k].turned);
            TBitmap turned;
            OrientBitmap(stored[k], orientation, turned);
            const TShareDraw cuttingBytes(share, memory.thumbnails[k].cutting);
            TBitmap kept;
            TBitmap& shown = KeptPart(turned, memory.thumbnails[k], kept);
            if (preview)
                preview(shown);
            const TShareDraw savingBytes(share, memory.thumbnails[k].saving);
            RefuseReplacingSource(requests[k].path, sourceFile);
            std::vector<std::string> thumbnailWarnings = warnings;
            TEncoding thumbnailEncoding = encoding;
            if (requests[k].text) {
                const bool swapped = SwapsSides(orientation);
                thumbnailEncoding.text = requests[k].text(swapped ? picture.Height() : picture.Width(),
                                                          swapped ? picture.Width() : picture.Height());
            }
            WriteFileReplacing(
                requests[k].path,
                EncodeThumbnail(shown, std::move(thumbnailEncoding), keptMetadata, settings, thumbnailWarnings),
                requests[k].mode);
            results[k].made = {shown.Width(), shown.Height(), std::move(thumbnailWarnings)};
        } catch (...) {
            results[k].failure = std::current_exception();
        }
        // Each thumbnail's pixels are let go once it is saved.
        stored[k].SetSize(0, 0);
    }
    return results;
}

}  // namespace

std::vector<ThumbnailResult> MakeThumbnailFiles(const std::string& source,
                                                const std::vector<ThumbnailRequest>& requests,
                                                const ThumbnailSettings& settings, const ThumbnailPreview& preview)
{
    std::optional<std::vector<ThumbnailResult>> results =
        MakeThumbnails(source, requests, settings, preview, settings.embeddedPreview);
    // A preview that failed to decode: the job starts over from the photograph, whose decoding takes more than was
    // reserved for the preview's, and which may have to wait for room holding nothing.
    if (!results)
        results = MakeThumbnails(source, requests, settings, preview, false);
    return std::move(*results);
}

void SaveTextOnlyPng(const std::string& path, const std::vector<std::pair<std::string, std::string>>& text, int mode)
{
    TBitmap pixel;
    pixel.SetPixelFormat(TPixelFormat::pfDevice);
    pixel.SetSize(1, 1);
    TEncoding encoding;
    encoding.format = TImageFormat::Png;
    encoding.text = text;
    WriteFileReplacing(path, EncodeImage(pixel, encoding), mode);
}

ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings, const ThumbnailPreview& preview)
{
    ThumbnailResult result =
        MakeThumbnailFiles(source, {{TThumbnailBox::Longer(settings.size), thumbnailPath}}, settings, preview).front();
    if (result.failure)
        std::rethrow_exception(result.failure);
    return std::move(result.made);
}
