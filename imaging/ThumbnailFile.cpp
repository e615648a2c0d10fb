/*
 * Makes a thumbnail by stretch-drawing a loaded JPEG into a bitmap sized for the target side. That
 * bitmap is then loaded back into the same picture object, which is saved beside the source.
 */
#include "imaging/ThumbnailFile.h"

#include "imaging/TJPEGImage.h"
#include "imaging/ThumbnailName.h"
#include "imaging/ThumbnailSize.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

void DrawThumbnail(TJPEGImage& picture, int n, TBitmap& thumbnail)
{
    const TThumbnailSize size = ThumbnailSize(n, picture.Width(), picture.Height());
    thumbnail.SetWidth(size.Width);
    thumbnail.SetHeight(size.Height);
    picture.DrawOnce(thumbnail.Canvas(), thumbnail.Canvas().ClipRect());
}

void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source)
{
    // Replaces the picture's content, so the save writes the thumbnail, not the source.
    picture.Assign(thumbnail);
    picture.SaveToFile(ThumbnailPath(source));
}

// The bitmap lives inside the picture's scope, so it is released first on every path.
void MakeThumbnailFile(const std::string& source, int n)
{
    TJPEGImage picture;
    picture.LoadFromFile(source);
    TBitmap thumbnail;
    DrawThumbnail(picture, n, thumbnail);
    SaveThumbnail(picture, thumbnail, source);
}
