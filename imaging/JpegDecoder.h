#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/TJPEGImage.h"

class TBitmap;
class TMemoryReservation;

// Decodes a whole JPEG file held in memory into a new full-size bitmap: pf24bit holding libjpeg's RGB output,
// or pf8bit with libjpeg's colormap as palette for grey files and, with the 8-bit pixel format, colour files.
// Four-component (CMYK, YCCK) files are converted to RGB. Raises EJPEG (#1 for arithmetic coding, #25 for
// colour spaces that have no RGB form, #14 for a file of more than 1000 scans or of more than 2^32 scans times
// pixels), EOutOfMemory, or EOutOfResources when the decoding would not fit in the memory available.
//
// The memory the decoding takes is reserved before any of it is allocated (waiting for other threads' pictures
// when it does not fit beside them) and handed over in reservation, for the caller to hold while the bitmap
// lives.
std::unique_ptr<TBitmap> DecodeJpegToBitmap(const std::uint8_t* data, std::size_t size,
                                            TJPEGPixelFormat pixelFormat, TMemoryReservation& reservation);

// The memory DecodeJpegToBitmap would reserve for the file: its bitmap and libjpeg's buffers. Raises what reading
// the headers raises, and the decoding's refusals of what it cannot show.
std::uint64_t JpegDecodingBytes(const std::uint8_t* data, std::size_t size, TJPEGPixelFormat pixelFormat);
