#include "imaging/ShownThumbnail.h"

#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "imaging/ExifOrientation.h"
#include "imaging/Orientation.h"
#include "imaging/SmoothThumbnail.h"
#include "imaging/TJPEGImage.h"
#include "imaging/ThumbnailFile.h"
#include "imaging/ThumbnailSize.h"

void MakeShownThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, const std::string& source)
{
    const std::vector<std::uint8_t>& file = picture.FileData();
    const int orientation = settings.autoOrient ? ReadExifOrientation(file.data(), file.size()) : 1;
    const bool swapped = SwapsSides(orientation);
    // Sized on the sides as shown, then back to the stored sides, which are what gets decoded and sampled.
    const TThumbnailSize shown = swapped ? ThumbnailSize(settings.size, picture.Height(), picture.Width())
                                         : ThumbnailSize(settings.size, picture.Width(), picture.Height());
    const int width = swapped ? shown.Height : shown.Width;
    const int height = swapped ? shown.Width : shown.Height;

    // Sized before anything is decoded, as the window sizes its thumbnail, so that a thumbnail too large for
    // the memory fails with the window's message whatever the file holds.
    TBitmap stored;
    stored.SetWidth(width);
    stored.SetHeight(height);
    if (settings.smooth && width > 0 && height > 0)
        DecodeSmoothThumbnail(file.data(), file.size(), width, height, stored);
    else  // the window's drawing, also for a size without pixels, so that its faults read as the window's
        picture.DrawOnce(stored.Canvas(), stored.Canvas().ClipRect());
    TBitmap shownPixels;
    OrientBitmap(stored, orientation, shownPixels);
    SaveThumbnail(picture, shownPixels, source);
}
