#pragma once

#include <string>

class TBitmap;
class TJPEGImage;

// The steps that make a thumbnail file, shared by every front end so that the same source and target size give
// the same bytes however the user asks. Each raises what its picture and bitmap operations raise.

// Sizes the thumbnail bitmap for target size n (the longer side, by ThumbnailSize) and stretch-draws the loaded
// picture over all of it, decoding it in the same pass (TJPEGImage::DrawOnce): no full-size bitmap is made.
void DrawThumbnail(TJPEGImage& picture, int n, TBitmap& thumbnail);

// The picture takes over the drawn thumbnail and is saved as ThumbnailPath(source).
void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source);

// A whole run without a window: loads source, draws its thumbnail for n and saves it beside it.
void MakeThumbnailFile(const std::string& source, int n);
