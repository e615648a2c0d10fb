#pragma once

#include <cstddef>
#include <cstdint>

// The EXIF Orientation of a JPEG file held in memory: tag 0x0112 of IFD0 in the first APP1 segment that starts
// with "Exif\0\0", in either TIFF byte order. 1 to 8 as the tag names them (1: stored upright, 6: turn a
// quarter clockwise to view, ...); a file without the tag, with a value outside 1 to 8, with a tag that is not
// exactly one SHORT, or with a damaged or cut segment reads as 1. Reads only within the size bytes and never raises.
int ReadExifOrientation(const std::uint8_t* data, std::size_t size);

// Whether viewers show a picture of this orientation with its width and height exchanged (5 to 8).
inline bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}
