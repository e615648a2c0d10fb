#pragma once

#include <string>

#include <cstdint>
#include <vector>

#include "engine/ThumbnailFile.h"
#include "thumbnail/ThumbnailSettings.h"

class TJPEGImage;

// The thumbnail file of the loaded picture as people see their photograph, for settings.autoOrient and/or
// settings.smooth (MakeThumbnailFile loads the picture and reserves the job's memory): the size rule
// (ThumbnailSize) works on the sides as shown, the pixels are blended (smooth) or taken one per thumbnail
// pixel as the window takes them, then turned by the EXIF orientation (autoOrient). Saved as the window saves:
// same name, quality, progression and safe replacement, and the window's messages for the same faults.
//
// Without smooth the thumbnail is exactly the window's thumbnail of the stored picture at the exchanged size,
// turned: point sampling the stored and the turned picture can pick neighbouring pixels where a sample falls
// on a pixel border, and this way the pixels are the window's own.
//
// Saved to thumbnailPath with the settings' quality, the profile given (none when empty) and, without
// settings.enlarge, no larger than the photograph as shown.
ThumbnailOutcome MakeShownThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings,
                                    const std::string& thumbnailPath, std::vector<std::uint8_t> profile);
