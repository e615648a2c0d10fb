#include "engine/ShownThumbnail.h"

#include <utility>

#include "codec/ExifOrientation.h"
#include "codec/JpegDecompressor.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "memory/MemoryShare.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailSize.h"

ThumbnailOutcome MakeShownThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation,
                                    const ThumbnailJobMemory& memory, TMemoryShare& share,
                                    const std::string& thumbnailPath, std::vector<std::uint8_t> profile,
                                    const ThumbnailPreview& preview)
{
    const int width = memory.stored.Width;
    const int height = memory.stored.Height;

    // Sized before anything is decoded, as the window sizes its thumbnail, so that a thumbnail too large for
    // the memory fails with the window's message whatever the file holds.
    const TShareDraw thumbnailBytes(share, memory.thumbnail);
    TBitmap stored;
    stored.SetWidth(width);
    stored.SetHeight(height);
    const bool smooth = settings.smooth && width > 0 && height > 0;
    std::vector<std::string> smoothWarnings;
    if (smooth)
        DecodeSmoothThumbnail(*picture.TakeDecompressor(), width, height, stored, share, &smoothWarnings);
    else  // the window's drawing, also for a size without pixels, so that its faults read as the window's
        picture.DrawOnce(stored.Canvas(), stored.Canvas().ClipRect(), share);
    const TShareDraw turnedBytes(share, memory.turned);
    TBitmap shownPixels;
    OrientBitmap(stored, orientation, shownPixels);
    if (preview)
        preview(shownPixels);
    picture.Assign(shownPixels);
    picture.SetIccProfile(std::move(profile));
    const TShareDraw savingBytes(share, memory.saving);
    picture.SaveToFile(thumbnailPath);
    return {shownPixels.Width(), shownPixels.Height(), smooth ? smoothWarnings : picture.Warnings()};
}
