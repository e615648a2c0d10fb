#pragma once

#include <string>

#include "thumbnail/ThumbnailBox.h"

// Where a source's thumbnail goes: beside the source, or with outputDir inside that folder, below it the
// sub-folders that lay between the source's FOLDER argument and the source (subfolder, empty for none). The name
// is ThumbnailFileName by the pattern, with size's text for %z.
std::string ThumbnailTarget(const std::string& source, const std::string& subfolder, const std::string& outputDir,
                            const std::string& namePattern, const TThumbnailBox& size);

// Whether thumbnail exists, is another file than source, and was modified no earlier than source, so that
// --update leaves it alone.
bool IsUpToDate(const std::string& source, const std::string& thumbnail);
