#pragma once

#include <string>

#include <cstdint>
#include <vector>

#include "engine/ThumbnailFile.h"
#include "engine/ThumbnailJobMemory.h"
#include "thumbnail/ThumbnailSettings.h"

class TJPEGImage;
class TMemoryShare;

// The thumbnail file of the loaded picture as people see their photograph, for settings.autoOrient and/or
// settings.smooth (MakeThumbnailFile loads the picture, reads its EXIF orientation when settings.autoOrient asks,
// and reserves the job's memory, whose pieces each step draws on share): the size rule (StoredThumbnailSize, in
// memory.stored) works on the sides as shown, the pixels are blended (smooth) or taken one per thumbnail
// pixel as the window takes them, then turned by the EXIF orientation (autoOrient). Saved as the window saves:
// same name, quality, progression and safe replacement, and the window's messages for the same faults.
//
// Without smooth the thumbnail is exactly the window's thumbnail of the stored picture at the exchanged size,
// turned: point sampling the stored and the turned picture can pick neighbouring pixels where a sample falls
// on a pixel border, and this way the pixels are the window's own.
//
// Saved to thumbnailPath with the settings' quality, the profile given (none when empty) and, without
// settings.enlarge, no larger than the photograph as shown; preview, when given, is shown the turned thumbnail first.
ThumbnailOutcome MakeShownThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, int orientation,
                                    const ThumbnailJobMemory& memory, TMemoryShare& share,
                                    const std::string& thumbnailPath, std::vector<std::uint8_t> profile,
                                    const ThumbnailPreview& preview = {});
