#include "imaging/ThumbnailFile.h"

#include <algorithm>
#include <utility>

#include "imaging/TJPEGImage.h"
#include "imaging/ThumbnailName.h"
#include "imaging/ThumbnailSize.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail)
{
    const int longer = std::max(picture.Width(), picture.Height());
    // The same sides come back exactly: the ratio is then 1.
    const int n = !settings.enlarge && longer > 0 && longer <= settings.size ? longer : settings.size;
    const TThumbnailSize size = ThumbnailSize(n, picture.Width(), picture.Height());
    thumbnail.SetWidth(size.Width);
    thumbnail.SetHeight(size.Height);
    thumbnail.Canvas().StretchDraw(thumbnail.Canvas().ClipRect(), picture);
}

void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source)
{
    picture.Assign(thumbnail);
    picture.SaveToFile(ThumbnailPath(source));
}

void MakeThumbnailFile(const std::string& source, const ThumbnailSettings& settings)
{
    MakeThumbnailFile(source, ThumbnailPath(source), settings);
}

// The bitmap lives inside the picture's scope, so it is released first on every path.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings)
{
    TJPEGImage picture(settings.pixelFormat);
    picture.SetCompressionQuality(settings.quality);
    picture.LoadFromFile(source);
    std::vector<std::uint8_t> profile;
    if (settings.keepProfile)
        profile = picture.RgbIccProfile();
    TBitmap thumbnail;
    DrawThumbnail(picture, settings, thumbnail);
    picture.Assign(thumbnail);
    picture.SetIccProfile(std::move(profile));
    picture.SaveToFile(thumbnailPath);
    return {thumbnail.Width(), thumbnail.Height(), picture.Warnings()};
}
