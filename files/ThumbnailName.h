#pragma once

#include <string>

#include "codec/ImageFormat.h"

// The thumbnail's path for a source path: the extension of the file-name part, if it has one, is replaced by
// "_thumb.JPG"; a name without one gets "_thumb.JPG" appended. Only '.' and '/' are delimiters, so a dot in a
// directory name is never taken for an extension. The result always differs from the source.
std::string ThumbnailPath(const std::string& source);

// The window's rule as a name pattern.
inline constexpr const char* kDefaultNamePattern = "%s_thumb.JPG";

// The name pattern a run takes when it is given none: the window's for one JPEG size; the format's extension
// for the others, and the size after "_thumb_" when there are several sizes.
std::string DefaultNamePattern(TImageFormat format, bool severalSizes);

// Why a name pattern cannot name thumbnails, or empty when it can: it must not be empty nor hold a '/', and
// '%' may only start "%s" (the source's name without its last extension), "%z" (the thumbnail's size) or "%%"
// (a percent sign).
std::string NamePatternError(const std::string& pattern);

// Whether the pattern names the size (%z), as it must to tell several sizes of one photograph apart.
bool NamePatternHasSize(const std::string& pattern);

// The thumbnail's file name for a source's file name (no folder) by a valid pattern, with size for %z. With
// kDefaultNamePattern it is the name part of ThumbnailPath.
std::string ThumbnailFileName(const std::string& sourceName, const std::string& pattern, const std::string& size = {});

// Whether a file name is one the default JPEG patterns make (ends in "_thumb.JPG", or "_thumb_" a size ".JPG" as
// several sizes are named): an earlier thumbnail, not a photograph.
bool IsDefaultThumbnailName(const std::string& name);
