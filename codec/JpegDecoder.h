#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRgb>
#include <QVector>
#include <jpeglib.h>

#include "codec/ColourTransform.h"
#include "codec/JpegCodings.h"
#include "codec/JpegPixelFormat.h"

class JpegDecompressor;
class TBitmap;
class TMemoryShare;

// Decodes a whole JPEG file held in memory into a new full-size bitmap: pf24bit holding libjpeg's RGB output,
// or pf8bit with libjpeg's colormap as palette for grey files and, with the 8-bit pixel format, colour files.
// Four-component (CMYK, YCCK) files are converted to RGB. Raises EJPEG (#1 for arithmetic coding, #25 for
// colour spaces that have no RGB form, #14 for a file of more than 1000 scans or of more than 2^32 scans times
// pixels, before any of them is read), EOutOfMemory, or EOutOfResources when the decoding would not fit in the
// memory available.
//
// The warnings libjpeg gave on the way (damaged data it decoded anyway) go into warnings.
//
// The memory the decoding takes, the bitmap with it, is drawn on share before any of it is allocated (see
// TMemoryShare: a share that holds nothing yet is reserved then, waiting for other threads' pictures when it does
// not fit beside them). The caller holds the share's reservation while the bitmap lives.
std::unique_ptr<TBitmap> DecodeJpegToBitmap(const std::uint8_t* data, std::size_t size, TJPEGPixelFormat pixelFormat,
                                            TMemoryShare& share, std::vector<std::string>* warnings = nullptr);
// The same on a decompressor that has read the file's header and started nothing else.
std::unique_ptr<TBitmap> DecodeJpegToBitmap(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat,
                                            TMemoryShare& share, std::vector<std::string>* warnings = nullptr);

// The choices a decoding makes from the header, shared by the full decoding above and the one-pass thumbnail
// decoding (ThumbnailDecoder), so that both hand libjpeg the same parameters and read the same pixels.
struct JpegDecoding {
    bool inks = false;          // four components, converted to RGB here (InksToRgb)
    bool invertedInks = false;  // Adobe's inverted samples
    bool paletted = false;      // quantized to libjpeg's colormap (PaletteOf)
    bool multipleScans = false;
};

// Refuses what a decoding path cannot make, raising EJPEG with the classic library's numbers: arithmetic coding
// unless the path decodes it (#1), two or five to ten components that name no colour space (#25), and a file of
// more scans than libjpeg may read (#14, RefuseScansPastLimit). Every decoding calls it right after the headers,
// before it reserves or allocates anything, so that every path refuses the same files with the same error.
void RefuseUndecodableJpeg(JpegDecompressor& decompressor, JpegCodings codings);

// Refuses what the path cannot decode (RefuseUndecodableJpeg), sets libjpeg's decoding parameters and computes
// the output dimensions.
JpegDecoding PrepareJpegDecoding(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat, JpegCodings codings);

// The memory a decoding takes: libjpeg's whole-picture buffers and working rows, and, withBitmap, the
// decoded full-size bitmap.
std::uint64_t DecodingBytes(const jpeg_decompress_struct& info, const JpegDecoding& decoding, bool withBitmap);

// libjpeg's whole-picture buffer of every block's coefficients, which it keeps for a file of several scans.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info);

// The colours of libjpeg's colormap, after jpeg_start_decompress.
QVector<QRgb> PaletteOf(const jpeg_decompress_struct& info);

// One pixel's inks (four samples) as red, green and blue.
inline void InksToRgb(const JSAMPLE* inks, std::uint8_t* rgb, bool inverted)
{
    // Ink to light: Adobe's files store inverted samples (255 = no ink), which multiply directly; plain ink is
    // inverted first.
    const unsigned k = inverted ? inks[3] : 255u - inks[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned light = inverted ? inks[c] : 255u - inks[c];
        rgb[c] = static_cast<std::uint8_t>((light * k + 127) / 255);
    }
}

// The colours a file's header says its decoding gives before they are shown as RGB (the inks of a CMYK or YCCK
// file, which libjpeg turns into CMYK, inverted when Adobe's marker says so); none for grey and for components
// without a colour space.
std::optional<ColourInput> JpegColourInput(const jpeg_decompress_struct& info);

// The memory a decoding of the file would draw (DecodingBytes): libjpeg's buffers and, withBitmap, the full-size
// bitmap, on a decompressor that has read the header, which it leaves ready for that decoding. Raises the
// refusals of what a path of those codings cannot show.
std::uint64_t JpegDecodingBytes(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat, bool withBitmap,
                                JpegCodings codings);
