#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/Types.h"
#include "thumbnail/ThumbnailBox.h"
#include "thumbnail/ThumbnailSize.h"

class JpegDecompressor;
class TJPEGImage;
struct ThumbnailSettings;

// What one of a job's thumbnails holds: its bitmap as decoded (before it is turned), its copy turned by the EXIF
// orientation, for a crop cut after the decoding the part kept (and an attention crop's search), and its saving
// (the encoder's copy of its pixels, its working memory and its output, and with the metadata kept exiv2's writing
// of it into the file).
struct ThumbnailPieces {
    TThumbnailSize stored;  // the thumbnail's sides as decoded, before it is turned
    // A centre crop on the window's path is drawn, not cut: the whole picture goes onto this rectangle, larger than
    // the stored bitmap and placed so that the kept part lands on it, which samples the kept part as the window
    // samples a whole picture. None: over the whole stored bitmap.
    std::optional<TRect> drawn;
    // The other crops decode the whole scaled picture and cut, once it is turned, the part kept (of the turned
    // bitmap), whose place an attention crop chooses from the pixels.
    bool cut = false;
    bool attention = false;
    TRect kept;
    std::uint64_t thumbnail = 0;
    std::uint64_t turned = 0;
    std::uint64_t cutting = 0;
    std::uint64_t saving = 0;
};

// All the memory a job making thumbnails of a loaded picture holds, piece by piece as its steps hold them, for the
// path the settings choose: the file's bytes, the one decoding (libjpeg's buffers and rows, one pass or smooth, and
// for an 8-bit display the full-size bitmap), every thumbnail's bitmap, which all live until the last is saved,
// and the largest of the thumbnails' turned copy, cut part and saving, which are made one thumbnail after another;
// what converting the colours through a profile holds (ThumbnailColourSource::Bytes), set by the step that reads
// it; and with the metadata kept, the metadata read from the file, which lives until the last is saved.
struct ThumbnailJobMemory {
    std::uint64_t file = 0;
    std::uint64_t metadata = 0;
    std::uint64_t decoding = 0;
    std::uint64_t colour = 0;
    std::vector<ThumbnailPieces> thumbnails;

    std::uint64_t Total() const;
};

// The pieces for the loaded picture shown with this EXIF orientation (1 without autoOrient), one thumbnail for
// each of sizes (PlanThumbnail's, with the settings' crop), read from the header it has read once, which stays ready
// for the decoding. Raises what sizing a thumbnail raises, EOutOfResources when a thumbnail bitmap alone cannot be had
// (as sizing it would, before anything is decoded), then the decoding's refusals of what a path of the settings cannot
// show.
ThumbnailJobMemory ThumbnailJobBytes(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation,
                                     const std::vector<TThumbnailBox>& sizes);

// What the smooth decoding of a job's thumbnails (those with pixels) draws when it runs on decompressor, which has
// read its file's header and is left ready for it: the photograph's, or an embedded preview's decoded instead to the
// same sides. Raises the decoding's refusals of what it cannot decode.
std::uint64_t SmoothDecodingBytes(JpegDecompressor& decompressor, const std::vector<ThumbnailPieces>& thumbnails);

// The bytes of a display bitmap (32 bits a pixel) of size.
std::uint64_t DisplayBitmapBytes(const TThumbnailSize& size);
