#include "engine/ThumbnailFile.h"

#include <string>
#include <utility>

#include "base/Exceptions.h"
#include "codec/ExifOrientation.h"
#include "engine/ShownThumbnail.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailJobMemory.h"
#include "files/ThumbnailName.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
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

// The reservation outlives the picture and the bitmap lives inside the picture's scope, so the bitmap is released
// first on every path and the reservation last.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings, const ThumbnailPreview& preview)
{
    TMemoryReservation job;
    TJPEGImage picture(settings.pixelFormat);
    picture.SetCompressionQuality(settings.quality);
    int orientation = 1;
    ThumbnailJobMemory memory;
    for (;;) {
        picture.LoadFromFile(source, job);
        if (settings.admit)
            settings.admit(picture.Width(), picture.Height());
        const std::vector<std::uint8_t>& file = picture.FileData();
        orientation = settings.autoOrient ? ReadExifOrientation(file.data(), file.size()) : 1;
        memory = ThumbnailJobBytes(picture, settings, orientation);
        const std::uint64_t need = memory.Total();
        if (need <= job.Bytes() || job.TryGrow(need - job.Bytes()))
            break;
        // Waiting while holding the file's bytes could leave two runs each waiting for the other's: they are given
        // back, the whole run waits for room holding nothing, and the file is read again.
        picture.LoadFromMemory({});
        job.Release();
        job = TMemoryReservation(need);
    }
    // Every step from here on draws on the job's share and never waits: the share holds all they will hold.
    TMemoryShare share(job);
    const TShareDraw fileBytes(share, memory.file);
    std::vector<std::uint8_t> profile;
    if (settings.keepProfile)
        profile = picture.RgbIccProfile();
    if (settings.autoOrient || settings.smooth)
        return MakeShownThumbnail(picture, settings, orientation, memory, share, thumbnailPath, std::move(profile),
                                  preview);
    const TShareDraw thumbnailBytes(share, memory.thumbnail);
    TBitmap thumbnail;
    thumbnail.SetWidth(memory.stored.Width);
    thumbnail.SetHeight(memory.stored.Height);
    picture.DrawOnce(thumbnail.Canvas(), thumbnail.Canvas().ClipRect(), share);
    if (preview)
        preview(thumbnail);
    picture.Assign(thumbnail);
    picture.SetIccProfile(std::move(profile));
    const TShareDraw savingBytes(share, memory.saving);
    picture.SaveToFile(thumbnailPath);
    return {thumbnail.Width(), thumbnail.Height(), picture.Warnings()};
}
