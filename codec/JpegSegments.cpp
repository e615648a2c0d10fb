#include "codec/JpegSegments.h"

#include <cstring>

std::vector<TJpegSegment> JpegHeaderSegments(const std::uint8_t* data, std::size_t size)
{
    std::vector<TJpegSegment> segments;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return segments;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            break;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no segment
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2)
            break;
        segments.push_back({marker, data + at + 4, length - 2});
        at += 2 + length;
    }
    return segments;
}

bool IsJpegSegment(const TJpegSegment& segment, std::uint8_t marker, const std::uint8_t* identifier,
                   std::size_t identifierSize)
{
    return segment.marker == marker && segment.size >= identifierSize &&
           std::memcmp(segment.data, identifier, identifierSize) == 0;
}
