#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "thumbnail/ThumbnailSettings.h"

class TBitmap;
class TJPEGImage;

// The steps that make a thumbnail file, shared by every front end so that the same source and settings give
// the same bytes however the user asks. Each raises what its picture and bitmap operations raise.

// Sizes the thumbnail bitmap for settings.size (the longer side, by ThumbnailSize; without settings.enlarge
// never more than the picture's own longer side) and stretch-draws the loaded picture over all of it, decoding
// it in the same pass (TJPEGImage::DrawOnce): no full-size bitmap is made.
void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail);

// The picture takes over the drawn thumbnail and is saved as ThumbnailPath(source).
void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source);

// A whole run without a window: loads source, draws its thumbnail and saves it beside it. Meant for several at
// once on as many threads: all the memory the run will hold is reserved before the file's bytes are read and
// again, whole, once its header tells the rest, so that a run that fits alone waits for room beside the others
// instead of failing or exhausting the memory. What settings.admit raises for the picture's sides is raised
// before it is decoded. With autoOrient or smooth set, MakeShownThumbnail makes the thumbnail
// from the loaded picture instead of DrawThumbnail.
void MakeThumbnailFile(const std::string& source, const ThumbnailSettings& settings);

// What making one thumbnail file gave.
struct ThumbnailOutcome {
    int width = 0;
    int height = 0;
    // libjpeg's warnings about damaged data it decoded anyway.
    std::vector<std::string> warnings;
};

// The same, saving to the path thumbnail, with the settings' quality and, when asked, the source's profile.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnail,
                                   const ThumbnailSettings& settings);
