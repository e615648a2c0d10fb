#include "imaging/ThumbnailFile.h"

#include "imaging/ShownThumbnail.h"
#include "imaging/TJPEGImage.h"
#include "imaging/ThumbnailName.h"
#include "imaging/ThumbnailSize.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail)
{
    const TThumbnailSize size = ThumbnailSize(settings.size, picture.Width(), picture.Height());
    thumbnail.SetWidth(size.Width);
    thumbnail.SetHeight(size.Height);
    thumbnail.Canvas().StretchDraw(thumbnail.Canvas().ClipRect(), picture);
}

void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source)
{
    picture.Assign(thumbnail);
    picture.SaveToFile(ThumbnailPath(source));
}

// The bitmap lives inside the picture's scope, so it is released first on every path.
void MakeThumbnailFile(const std::string& source, const ThumbnailSettings& settings)
{
    if (settings.autoOrient || settings.smooth) {
        MakeShownThumbnailFile(source, settings);
        return;
    }
    TJPEGImage picture(settings.pixelFormat);
    picture.LoadFromFile(source);
    TBitmap thumbnail;
    DrawThumbnail(picture, settings, thumbnail);
    SaveThumbnail(picture, thumbnail, source);
}
