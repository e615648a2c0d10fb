#include "engine/ShownThumbnail.h"

#include <algorithm>
#include <utility>

#include "codec/ExifOrientation.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "thumbnail/Orientation.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailSize.h"

ThumbnailOutcome MakeShownThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings,
                                    const std::string& thumbnailPath, std::vector<std::uint8_t> profile)
{
    const std::vector<std::uint8_t>& file = picture.FileData();
    const int orientation = settings.autoOrient ? ReadExifOrientation(file.data(), file.size()) : 1;
    const bool swapped = SwapsSides(orientation);
    // Sized on the sides as shown, then back to the stored sides, which are what gets decoded and sampled.
    const int longer = std::max(picture.Width(), picture.Height());
    const int n = !settings.enlarge && longer > 0 && longer <= settings.size ? longer : settings.size;
    const TThumbnailSize shown = swapped ? ThumbnailSize(n, picture.Height(), picture.Width())
                                         : ThumbnailSize(n, picture.Width(), picture.Height());
    const int width = swapped ? shown.Height : shown.Width;
    const int height = swapped ? shown.Width : shown.Height;

    // Sized before anything is decoded, as the window sizes its thumbnail, so that a thumbnail too large for
    // the memory fails with the window's message whatever the file holds.
    TBitmap stored;
    stored.SetWidth(width);
    stored.SetHeight(height);
    const bool smooth = settings.smooth && width > 0 && height > 0;
    std::vector<std::string> smoothWarnings;
    if (smooth)
        DecodeSmoothThumbnail(file.data(), file.size(), width, height, stored, &smoothWarnings);
    else  // the window's drawing, also for a size without pixels, so that its faults read as the window's
        picture.DrawOnce(stored.Canvas(), stored.Canvas().ClipRect());
    TBitmap shownPixels;
    OrientBitmap(stored, orientation, shownPixels);
    picture.Assign(shownPixels);
    picture.SetIccProfile(std::move(profile));
    picture.SaveToFile(thumbnailPath);
    return {shownPixels.Width(), shownPixels.Height(), smooth ? smoothWarnings : picture.Warnings()};
}
