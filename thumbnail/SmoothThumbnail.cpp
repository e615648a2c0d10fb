#include "thumbnail/SmoothThumbnail.h"

#include <algorithm>
#include <vector>

#include "codec/ColourTransform.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegDecompressor.h"
#include "codec/JpegErrorNumbers.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
#include "thumbnail/BandResampler.h"

namespace {

// Rows asked of libjpeg at once: enough to spare a call per row, few enough to stay in the cache.
constexpr int kBand = 16;
// libjpeg's scaled decoding averages whole blocks, which lets some detail finer than the thumbnail through as
// coarse false patterns; the filter after it removes them only where it has room to work.
constexpr unsigned kFilterMargin = 2;

// libjpeg's whole-picture coefficients for a file of several scans and its row buffers, then for each thumbnail the
// ring of rows its filter keeps and the thumbnail itself.
std::uint64_t SmoothDecodingBytes(const jpeg_decompress_struct& info, bool multipleScans,
                                  const std::vector<TSmoothTarget>& targets)
{
    std::uint64_t bytes = multipleScans ? CoefficientBytes(info) : 0;
    const std::uint64_t rowBytes = std::uint64_t(info.output_width) * 4;
    bytes += rowBytes * 64;
    for (const TSmoothTarget& target : targets) {
        const std::uint64_t ringRows =
            6 * (std::uint64_t(info.output_height) / std::uint64_t(target.height) + 1) + kBand + 8;
        bytes += rowBytes * (ringRows + 6) + std::uint64_t(target.width) * std::uint64_t(target.height) * 4;
    }
    return bytes + (std::uint64_t(1) << 20);
}

void ConvertInkRow(const JSAMPLE* inks, std::uint8_t* rgb, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x)
        InksToRgb(inks + 4 * x, rgb + 3 * x, inverted);
}

struct BandReading {
    j_decompress_ptr cinfo;
    JSAMPROW rows[kBand];
    JDIMENSION wanted;
};

void ReadBand(void* context)
{
    auto* reading = static_cast<BandReading*>(context);
    JDIMENSION read = 0;
    while (read < reading->wanted) {
        const JDIMENSION got = jpeg_read_scanlines(reading->cinfo, reading->rows + read, reading->wanted - read);
        if (got == 0)
            return;
        read += got;
    }
}

// The smallest of libjpeg's scales 1/8, 1/4, 1/2 and 1 whose output still has kFilterMargin times the largest
// thumbnail's sides (1 when none has).
void ChooseScale(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets)
{
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    for (const TSmoothTarget& target : targets) {
        width = std::max(width, JDIMENSION(target.width));
        height = std::max(height, JDIMENSION(target.height));
    }
    jpeg_decompress_struct& info = decompressor.Info();
    info.scale_num = 1;
    for (const unsigned denom : {8u, 4u, 2u, 1u}) {
        info.scale_denom = denom;
        decompressor.CalcOutputDimensions();
        if (info.output_width >= kFilterMargin * width && info.output_height >= kFilterMargin * height)
            return;
    }
}

// The parameters of the smooth decoding; each is set, so that the decompressor may have been prepared for another
// decoding before.
void PrepareSmoothDecoding(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets)
{
    jpeg_decompress_struct& info = decompressor.Info();
    // Refused as the window refuses them, with the same errors, except arithmetic coding, which is decoded.
    RefuseUndecodableJpeg(decompressor, JpegCodings::WithArithmetic);
    const bool inks = info.out_color_space == JCS_CMYK;
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    if (!inks && !grey)
        info.out_color_space = JCS_RGB;
    // The integer inverse DCT has libjpeg-turbo's vector code; the filter below blurs away its difference.
    info.dct_method = JDCT_ISLOW;
    info.quantize_colors = FALSE;
    ChooseScale(decompressor, targets);
}

// The last scan a progressive file's decoding at 1/8 needs, when the scans after it cannot change its pixels, so that
// it stops there; 0 when it reads them all. libjpeg decodes a component at one sample per block from the block's
// DC coefficient alone; a component it decodes larger to spare the upsampling (the chroma of 4:2:0) takes all of
// the block's coefficients. After the whole file libjpeg smooths the blocks of a file that leaves some of the first
// nine AC coefficients inexact: that estimates the DC anew in a component that has none of them, and the inexact
// first AC coefficients of a larger component; such files are read whole, as is a file whose DC coefficients
// never become exact (a damaged or cut file, decoded with libjpeg's warnings as before), whose later segments
// libjpeg would refuse, or that tells of inverted inks only after its first scan.
int LastScanNeeded(JpegDecompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.Info();
    if (!info.progressive_mode || info.scale_num * 8 != info.scale_denom)
        return 0;
    const ScanProgression progression = decompressor.ReadScanProgression();
    if (progression.refused || progression.adobeAfterFirstScan)
        return 0;
    int last = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const int* bits = progression.bits[c];
        const int* lastScan = progression.lastScan[c];
        const int* firstAc = bits + 1;
        const int* pastFirstAc = bits + 10;
        if (bits[0] != 0)
            return 0;
        if (info.comp_info[c].DCT_scaled_size == 1) {
            if (std::all_of(firstAc, pastFirstAc, [](int b) { return b < 0; }))
                return 0;
            last = std::max(last, lastScan[0]);
        } else {
            if (!std::all_of(firstAc, pastFirstAc, [](int b) { return b == 0; }))
                return 0;
            last = std::max(last, *std::max_element(lastScan, lastScan + DCTSIZE2));
        }
    }
    return last > 0 && last < progression.scans ? last : 0;
}

}  // namespace

std::uint64_t SmoothThumbnailBytes(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets)
{
    PrepareSmoothDecoding(decompressor, targets);
    return SmoothDecodingBytes(decompressor.Info(), decompressor.HasMultipleScans(), targets);
}

std::uint64_t SmoothThumbnailBytes(JpegDecompressor& decompressor, int width, int height)
{
    return SmoothThumbnailBytes(decompressor, {{width, height, nullptr}});
}

void DecodeSmoothThumbnails(JpegDecompressor& decompressor, const std::vector<TSmoothTarget>& targets,
                            TMemoryShare& share, std::vector<std::string>* warnings, const ColourTransform* colour)
{
    jpeg_decompress_struct& info = decompressor.Info();
    const TShareDraw drawn(share, SmoothThumbnailBytes(decompressor, targets));
    // A file that can stop early is read scan by scan in buffered-image mode, which holds the same coefficients.
    const int lastScan = LastScanNeeded(decompressor);
    info.buffered_image = lastScan > 0 ? TRUE : FALSE;
    decompressor.StartDecompress(drawn.Bytes() + share.Left());
    if (lastScan > 0) {
        // Block smoothing would take the AC coefficients left unread for missing (see LastScanNeeded). A file that
        // ends before that scan has been read whole, and is decoded as it always was.
        if (!decompressor.ReadScansThrough(lastScan))
            info.do_block_smoothing = FALSE;
        decompressor.StartOutput();
    }
    const bool inks = info.out_color_space == JCS_CMYK;
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    const int channels = grey ? 1 : 3;
    // A transform only for the colours it was made for; grey stays grey.
    if (colour && (grey || !colour->Ready() || (colour->Input() == ColourInput::Rgb) == inks))
        colour = nullptr;

    const double denom = info.scale_denom;
    std::vector<std::unique_ptr<BandResampler>> resamplers;
    for (const TSmoothTarget& target : targets) {
        target.thumbnail->SetPixelFormat(TPixelFormat::pfDevice);
        target.thumbnail->SetSizeUnfilled(target.width, target.height);
        target.thumbnail->WillOverwriteAll();
        resamplers.push_back(std::make_unique<BandResampler>(
            static_cast<int>(info.output_width), static_cast<int>(info.output_height), info.image_width / denom,
            info.image_height / denom, channels, kBand, *target.thumbnail));
    }
    // The rows go into the first thumbnail's ring; the others are given copies as they arrive.
    BandResampler& first = *resamplers.front();
    const std::size_t rowBytes = std::size_t(info.output_width) * std::size_t(channels);
    // Inks, and colours going through a profile, arrive in a band of their own and are converted into the ring.
    const bool converted = inks || colour;
    const std::size_t inkBytes = std::size_t(info.output_width) * (inks ? 4 : 3);
    std::vector<JSAMPLE> inkBand(converted ? inkBytes * kBand : 0);
    const bool inverted = info.saw_Adobe_marker != FALSE;
    while (info.output_scanline < info.output_height) {
        const int top = static_cast<int>(info.output_scanline);
        BandReading reading{&info, {}, std::min<JDIMENSION>(kBand, info.output_height - info.output_scanline)};
        for (JDIMENSION k = 0; k < reading.wanted; ++k)
            reading.rows[k] = converted ? inkBand.data() + k * inkBytes : first.Row(top + int(k));
        decompressor.Run(ReadBand, &reading);
        const int arrived = static_cast<int>(info.output_scanline);
        if (arrived == top)
            break;
        for (int row = top; row < arrived; ++row) {
            // Rows that need no converting arrived in place; the band is empty then.
            if (converted) {
                const JSAMPLE* band = inkBand.data() + std::size_t(row - top) * inkBytes;
                if (colour)
                    colour->ToSrgb(band, first.Row(row), info.output_width);
                else
                    ConvertInkRow(band, first.Row(row), info.output_width, inverted);
            }
            for (std::size_t k = 1; k < resamplers.size(); ++k)
                std::memcpy(resamplers[k]->Row(row), first.Row(row), rowBytes);
        }
        for (const std::unique_ptr<BandResampler>& resampler : resamplers)
            resampler->RowsArrived(arrived);
    }
    if (lastScan > 0)
        decompressor.AbortDecompress();
    else
        decompressor.FinishDecompress();
    if (warnings)
        *warnings = decompressor.Warnings();
}

void DecodeSmoothThumbnail(JpegDecompressor& decompressor, int width, int height, TBitmap& thumbnail,
                           TMemoryShare& share, std::vector<std::string>* warnings)
{
    DecodeSmoothThumbnails(decompressor, {{width, height, &thumbnail}}, share, warnings);
}

void DecodeSmoothThumbnail(const std::uint8_t* data, std::size_t size, int width, int height, TBitmap& thumbnail,
                           std::vector<std::string>* warnings)
{
    JpegDecompressor decompressor(data, size);
    TMemoryReservation reservation;
    TMemoryShare share(reservation);
    DecodeSmoothThumbnail(decompressor, width, height, thumbnail, share, warnings);
}
