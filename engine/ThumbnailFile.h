#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "thumbnail/ThumbnailSettings.h"

class TBitmap;
class TJPEGImage;

// The steps that make a thumbnail file, shared by every front end so that the same source and settings give
// the same bytes however the user asks. Each raises what its picture and bitmap operations raise.

// Sizes the thumbnail bitmap for settings.size (the longer side, by StoredThumbnailSize; without settings.enlarge
// never more than the picture's own longer side) and stretch-draws the loaded picture over all of it, decoding
// it in the same pass (TJPEGImage::DrawOnce): no full-size bitmap is made.
void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail);

// The picture takes over the drawn thumbnail and is saved as ThumbnailPath(source).
void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source);

// What making one thumbnail file gave.
struct ThumbnailOutcome {
    int width = 0;
    int height = 0;
    // libjpeg's warnings about damaged data it decoded anyway.
    std::vector<std::string> warnings;
};

// Shown the finished thumbnail (as it will be saved) before it is saved: the window's preview.
using ThumbnailPreview = std::function<void(TBitmap&)>;

// A whole run, the same for every front end: loads source, draws its thumbnail and saves it to thumbnailPath, with
// the settings' quality and, when asked, the source's profile. Meant for several at once on as many threads: the
// file's bytes are reserved before they are read, then, from the header read once, everything the settings' path
// will hold (ThumbnailJobBytes), so that a run that fits alone waits for room beside the others instead of failing
// or exhausting the memory, and one that does not fails with EOutOfResources whatever the others hold. Each step
// draws on that share, handed down to it. A picture of more than settings.maxPixels pixels raises EInvalidGraphic
// before it is decoded. With autoOrient or smooth set, MakeShownThumbnail makes the thumbnail from the loaded
// picture instead of DrawThumbnail's steps.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings, const ThumbnailPreview& preview = {});
