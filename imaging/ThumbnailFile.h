#pragma once

#include <cstdint>
#include <string>

class TBitmap;
class TJPEGImage;

// The steps that make a thumbnail file, shared by every front end so that the same source and target size give
// the same bytes however the user asks. Each raises what its picture and bitmap operations raise.

// Sizes the thumbnail bitmap for target size n (the longer side, by ThumbnailSize) and stretch-draws the loaded
// picture over all of it, decoding the picture first.
void DrawThumbnail(TJPEGImage& picture, int n, TBitmap& thumbnail);

// The picture takes over the drawn thumbnail and is saved as ThumbnailPath(source).
void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source);

// A whole run without a window: loads source, draws its thumbnail for n and saves it beside it. Meant for several
// at once on as many threads: all the memory the run will hold is reserved before the file's bytes are read and
// again, whole, once its header tells the rest, so that a run that fits alone waits for room beside the others
// instead of failing or exhausting the memory. A picture of more than maxPixels pixels (0: no limit) raises
// EInvalidGraphic before it is decoded.
void MakeThumbnailFile(const std::string& source, int n, std::uint64_t maxPixels);

// The default of maxPixels: 16383 x 16383, larger than any camera's photograph.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t(16383) * 16383;
