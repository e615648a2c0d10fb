#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One segment of a JPEG file's headers: its marker (0xE1 for APP1, ...) and its bytes after the length field.
struct TJpegSegment {
    std::uint8_t marker = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The segments before the first scan of a JPEG file held in memory, in file order, read within its size bytes:
// they end at SOS or EOI, or before the first damaged or cut segment. Empty for bytes that do not start with SOI.
// Never raises; the segments point into data.
std::vector<TJpegSegment> JpegHeaderSegments(const std::uint8_t* data, std::size_t size);

// Whether the segment is of this marker and its bytes start with the given identifier (such as "Exif\0\0").
bool IsJpegSegment(const TJpegSegment& segment, std::uint8_t marker, const std::uint8_t* identifier,
                   std::size_t identifierSize);
