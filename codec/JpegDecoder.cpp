#include "codec/JpegDecoder.h"

#include <utility>
#include <vector>

#include <jerror.h>

#include "base/Exceptions.h"
#include "base/RoundUp.h"
#include "codec/JpegDecompressor.h"
#include "codec/JpegErrorNumbers.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryShare.h"

namespace {

constexpr int kPaletteColours = 236;

struct RowReading {
    j_decompress_ptr cinfo;
    std::uint8_t* firstRow;
    std::size_t stride;
    JSAMPLE* inkRow;  // null unless four-component rows go through it for conversion
    bool inverted;
};

void ReadRows(void* context)
{
    auto* reading = static_cast<RowReading*>(context);
    j_decompress_ptr cinfo = reading->cinfo;
    while (cinfo->output_scanline < cinfo->output_height) {
        std::uint8_t* target = reading->firstRow + std::size_t(cinfo->output_scanline) * reading->stride;
        JSAMPROW row = reading->inkRow ? reading->inkRow : target;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            return;
        if (reading->inkRow)
            for (JDIMENSION x = 0; x < cinfo->output_width; ++x)
                InksToRgb(reading->inkRow + 4 * x, target + 3 * x, reading->inverted);
    }
}

}  // namespace

std::unique_ptr<TBitmap> DecodeJpegToBitmap(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat,
                                            TMemoryShare& share, std::vector<std::string>* warnings)
{
    jpeg_decompress_struct& info = decompressor.Info();
    const JpegDecoding decoding = PrepareJpegDecoding(decompressor, pixelFormat, JpegCodings::HuffmanOnly);
    const bool inks = decoding.inks;
    const bool paletted = decoding.paletted;

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(paletted ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);

    // A tiny file may declare a huge picture: refuse at once what cannot fit rather than drive the machine
    // into swap. libjpeg's own limit is the second guard.
    const TShareDraw drawn(share, DecodingBytes(info, decoding, true));
    decompressor.StartDecompress(drawn.Bytes() + share.Left());

    // Every row is written below before the bitmap leaves this function (a decoding that stops short raises an
    // error and the bitmap is dropped), so painting it white first would only cost a pass over the picture.
    bitmap->SetSizeUnfilled(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (info.quantize_colors)
        bitmap->SetPalette(PaletteOf(info));

    std::vector<JSAMPLE> inkRow(inks ? std::size_t(info.output_width) * 4 : 0);
    RowReading reading{&info, bitmap->ScanLine(0), static_cast<std::size_t>(bitmap->BytesPerLine()),
                       inks ? inkRow.data() : nullptr, decoding.invertedInks};
    decompressor.Run(ReadRows, &reading);
    decompressor.FinishDecompress();
    if (warnings)
        *warnings = decompressor.Warnings();
    return bitmap;
}

std::unique_ptr<TBitmap> DecodeJpegToBitmap(const std::uint8_t* data, std::size_t size, TJPEGPixelFormat pixelFormat,
                                            TMemoryShare& share, std::vector<std::string>* warnings)
{
    JpegDecompressor decompressor(data, size);
    return DecodeJpegToBitmap(decompressor, pixelFormat, share, warnings);
}

void RefuseUndecodableJpeg(JpegDecompressor& decompressor, JpegCodings codings)
{
    const jpeg_decompress_struct& info = decompressor.Info();
    if (info.arith_code && codings == JpegCodings::HuffmanOnly)
        throw EJPEG(ClassicJpegErrorNumber(JERR_ARITH_NOTIMPL), JpegMessageText(JERR_ARITH_NOTIMPL));
    // Two or five to ten components name no colour space, so there are no colours to show.
    if (info.out_color_space == JCS_UNKNOWN)
        throw EJPEG(ClassicJpegErrorNumber(JERR_CONVERSION_NOTIMPL), JpegMessageText(JERR_CONVERSION_NOTIMPL));
    decompressor.RefuseScansPastLimit();
}

JpegDecoding PrepareJpegDecoding(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat, JpegCodings codings)
{
    jpeg_decompress_struct& info = decompressor.Info();
    RefuseUndecodableJpeg(decompressor, codings);
    JpegDecoding decoding;
    // libjpeg would quantize the inks rather than the colours they make, so four-component pictures are converted
    // here and stay 24-bit.
    decoding.inks = info.out_color_space == JCS_CMYK;
    decoding.invertedInks = info.saw_Adobe_marker != FALSE;

    info.scale_num = 1;
    info.scale_denom = 1;
    info.do_block_smoothing = TRUE;
    decoding.paletted =
        !decoding.inks && (pixelFormat == TJPEGPixelFormat::jf8Bit || info.out_color_space == JCS_GRAYSCALE);
    if (decoding.paletted) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = kPaletteColours;
    }
    info.dct_method = JDCT_FLOAT;
    decoding.multipleScans = decompressor.HasMultipleScans();
    decompressor.CalcOutputDimensions();
    return decoding;
}

std::optional<ColourInput> JpegColourInput(const jpeg_decompress_struct& info)
{
    switch (info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        return info.saw_Adobe_marker != FALSE ? ColourInput::InvertedInks : ColourInput::Inks;
    case JCS_YCbCr:
    case JCS_RGB:
        return ColourInput::Rgb;
    default:
        return std::nullopt;
    }
}

std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info)
{
    std::uint64_t bytes = 0;
    // libjpeg pads each component to whole MCUs.
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        bytes += RoundUp(component.width_in_blocks, std::uint64_t(component.h_samp_factor)) *
                 RoundUp(component.height_in_blocks, std::uint64_t(component.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

// libjpeg's whole-picture buffers: every block's coefficients for a file of several scans; the colour-converted
// picture and histogram for the two-pass quantizer; plus an allowance for the rows and tables it keeps besides.
std::uint64_t DecodingBytes(const jpeg_decompress_struct& info, const JpegDecoding& decoding, bool withBitmap)
{
    const std::uint64_t width = info.output_width;
    const std::uint64_t height = info.output_height;
    std::uint64_t bytes = withBitmap ? RoundUp(width * (decoding.paletted ? 1 : 3), 4) * height : 0;
    if (decoding.multipleScans)
        bytes += CoefficientBytes(info);
    if (info.quantize_colors && info.two_pass_quantize && info.out_color_components == 3)
        bytes += width * 3 * RoundUp(height, std::uint64_t(info.max_v_samp_factor) * DCTSIZE) + 32 * 64 * 32 * 2;
    return bytes + width * 4 * 64 + (std::uint64_t(1) << 20);
}

QVector<QRgb> PaletteOf(const jpeg_decompress_struct& info)
{
    QVector<QRgb> palette(info.actual_number_of_colors);
    for (int i = 0; i < info.actual_number_of_colors; ++i) {
        if (info.out_color_components == 1) {
            const int level = info.colormap[0][i];
            palette[i] = qRgb(level, level, level);
        } else {
            palette[i] = qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]);
        }
    }
    return palette;
}

std::uint64_t JpegDecodingBytes(JpegDecompressor& decompressor, TJPEGPixelFormat pixelFormat, bool withBitmap,
                                JpegCodings codings)
{
    const JpegDecoding decoding = PrepareJpegDecoding(decompressor, pixelFormat, codings);
    return DecodingBytes(decompressor.Info(), decoding, withBitmap);
}
