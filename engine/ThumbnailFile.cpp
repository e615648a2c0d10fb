#include "engine/ThumbnailFile.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/Exceptions.h"
#include "engine/ShownThumbnail.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailJobMemory.h"
#include "files/ThumbnailName.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "memory/MemoryReservation.h"
#include "memory/ReservedWork.h"
#include "thumbnail/ThumbnailSize.h"

void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail)
{
    const int longer = std::max(picture.Width(), picture.Height());
    // The same sides come back exactly: the ratio is then 1.
    const int n = !settings.enlarge && longer > 0 && longer <= settings.size ? longer : settings.size;
    const TThumbnailSize size = ThumbnailSize(n, picture.Width(), picture.Height());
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

// The smooth thumbnail decodes arithmetic coding; the window's drawing refuses it.
JpegCodings CodingsOf(const ThumbnailSettings& settings)
{
    return settings.smooth ? JpegCodings::WithArithmetic : JpegCodings::HuffmanOnly;
}

}  // namespace

void MakeThumbnailFile(const std::string& source, const ThumbnailSettings& settings)
{
    MakeThumbnailFile(source, ThumbnailPath(source), settings);
}

// The reservation outlives the picture and the bitmap lives inside the picture's scope, so the bitmap is released
// first on every path and the reservation last.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings)
{
    TMemoryReservation job;
    TJPEGImage picture(settings.pixelFormat);
    picture.SetCompressionQuality(settings.quality);
    for (;;) {
        picture.LoadFromFile(source, job);
        if (settings.admit)
            settings.admit(picture.Width(), picture.Height());
        const std::uint64_t need = ThumbnailJobBytes(picture, settings.size, CodingsOf(settings));
        if (need <= job.Bytes() || job.TryGrow(need - job.Bytes()))
            break;
        // Waiting while holding the file's bytes could leave two runs each waiting for the other's: they are given
        // back, the whole run waits for room holding nothing, and the file is read again.
        picture.LoadFromMemory({});
        job.Release();
        job = TMemoryReservation(need);
    }
    const TReservedWork work(job);
    std::vector<std::uint8_t> profile;
    if (settings.keepProfile)
        profile = picture.RgbIccProfile();
    if (settings.autoOrient || settings.smooth)
        return MakeShownThumbnail(picture, settings, thumbnailPath, std::move(profile));
    TBitmap thumbnail;
    DrawThumbnail(picture, settings, thumbnail);
    picture.Assign(thumbnail);
    picture.SetIccProfile(std::move(profile));
    picture.SaveToFile(thumbnailPath);
    return {thumbnail.Width(), thumbnail.Height(), picture.Warnings()};
}
