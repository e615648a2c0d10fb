#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ColourTransform;
class JpegDecompressor;
class TBitmap;
class TMemoryShare;

// Decodes a JPEG file held in memory straight into a width x height display bitmap in which each pixel blends
// the area of the picture it covers: libjpeg shrinks while decoding (1/8, 1/4 or 1/2, the smallest that still
// leaves at least twice width x height, so that the filter can remove what libjpeg's block averages let
// through), then a Lanczos-3 filter reduces the rows as they arrive (or interpolates, when enlarging). The whole
// picture is never held, only its coefficients for a file of several scans. Grey files stay grey (red = green = blue);
// four-component files are converted to RGB as the window converts them. Arithmetic-coded files, which the window
// refuses, are decoded; otherwise raises what the window's decoding raises for the same file (EJPEG, EOutOfMemory,
// EOutOfResources). libjpeg's warnings for a damaged file go into warnings.
// A progressive file shrunk by 8 is read only up to the last scan its pixels need, mostly its DC coefficients, to
// the same pixels as the whole file: damage in the scans after it is neither seen nor warned of.
// The memory the decoding takes (the coefficients, libjpeg's rows, the filter's ring and the thumbnail) is drawn
// on share (SmoothThumbnailBytes); decompressor has read the file's header and started nothing else.
void DecodeSmoothThumbnail(JpegDecompressor& decompressor, int width, int height, TBitmap& thumbnail,
                           TMemoryShare& share, std::vector<std::string>* warnings = nullptr);

// The same for work of its own: the file's header is read here and the decoding's memory reserved alone.
void DecodeSmoothThumbnail(const std::uint8_t* data, std::size_t size, int width, int height, TBitmap& thumbnail,
                           std::vector<std::string>* warnings = nullptr);

// One of several thumbnails made from one smooth decoding: its sides and the bitmap it is made in.
struct TSmoothTarget {
    int width;
    int height;
    TBitmap* thumbnail;
};

// The same for several thumbnails (none without pixels) from one decoding: libjpeg shrinks for the largest, and
// each thumbnail's filter reduces the same rows as they arrive. The first thumbnail's pixels are those a decoding
// for it alone gives when it is the largest. With colour, the decoded rows of the colours it takes (RGB, or the
// inks) go through it to sRGB before they are filtered; grey rows never do.
void DecodeSmoothThumbnails(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets,
                            TMemoryShare& share, std::vector<std::string>* warnings = nullptr,
                            const ColourTransform* colour = nullptr);

// What DecodeSmoothThumbnails draws for those thumbnails (their bitmaps are not looked at), with the decompressor
// left ready for it. Raises its refusals of what it cannot decode.
std::uint64_t SmoothThumbnailBytes(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets);

// What DecodeSmoothThumbnail draws for a width x height thumbnail, with the decompressor left ready for it. Raises
// its refusals of what it cannot decode.
std::uint64_t SmoothThumbnailBytes(JpegDecompressor& decompressor, int width, int height);
