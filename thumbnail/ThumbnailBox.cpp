#include "thumbnail/ThumbnailBox.h"

std::string TThumbnailBox::Text() const
{
    if (!box)
        return std::to_string(width);
    return std::to_string(width) + "x" + std::to_string(height);
}
