#include "thumbnail/ThumbnailDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QRgb>
#include <jpeglib.h>

#include "base/Exceptions.h"
#include "codec/ColourTransform.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegDecompressor.h"
#include "graphics/Stretch.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"

namespace {

// Rows asked of libjpeg in one call where consecutive rows are all wanted (grey pictures, enlargements).
constexpr JDIMENSION kRowsPerCall = 16;

enum class RowKind { Rgb, Indexes, Inks };

// One target of a pass, plain data only: libjpeg's error exit may leave the step at any call.
struct PassTarget {
    const int* sourceRow;  // the source row of each target row, top to bottom (never decreasing)
    int rows;
    const std::uint32_t* column;  // the byte offset in a source row of each target column
    std::size_t columns;
    QRgb* out;              // the first target row
    std::size_t outStride;  // in pixels
    int next;               // the next target row to make
};

struct OnePass {
    j_decompress_ptr cinfo;
    PassTarget* targets;
    std::size_t targetCount;
    const int* wanted;  // the source rows any target takes, ascending, each once
    int wantedCount;
    JSAMPROW* buffer;  // kRowsPerCall rows of libjpeg's output
    RowKind kind;
    const QRgb* colours;  // of palette indexes
    bool invertedInks;
    // With a transform, a row's sampled colours (or inks) are gathered and converted to sRGB together.
    const ColourTransform* colour;
    std::uint8_t* gathered;  // a row's samples, 3 or 4 bytes each
    std::uint8_t* srgb;      // the row converted, 3 bytes each
    bool everyRow;           // dithered rows depend on the rows before them, so none may be passed over
};

// Through the transform: the samples each target column takes, converted at once.
void SampleConvertedRow(const OnePass& pass, const PassTarget& target, const JSAMPLE* in, QRgb* out)
{
    const std::size_t samples = pass.kind == RowKind::Inks ? 4 : 3;
    for (std::size_t i = 0; i < target.columns; ++i)
        std::memcpy(pass.gathered + i * samples, in + target.column[i], samples);
    pass.colour->ToSrgb(pass.gathered, pass.srgb, target.columns);
    for (std::size_t i = 0; i < target.columns; ++i)
        out[i] = qRgb(pass.srgb[3 * i], pass.srgb[3 * i + 1], pass.srgb[3 * i + 2]);
}

void SampleRow(const OnePass& pass, const PassTarget& target, const JSAMPLE* in, QRgb* out)
{
    const std::uint32_t* column = target.column;
    if (pass.colour && pass.kind != RowKind::Indexes) {
        SampleConvertedRow(pass, target, in, out);
        return;
    }
    switch (pass.kind) {
    case RowKind::Rgb:
        for (std::size_t i = 0; i < target.columns; ++i) {
            const JSAMPLE* p = in + column[i];
            out[i] = qRgb(p[0], p[1], p[2]);
        }
        break;
    case RowKind::Indexes:
        for (std::size_t i = 0; i < target.columns; ++i)
            out[i] = pass.colours[in[column[i]]];
        break;
    case RowKind::Inks:
        for (std::size_t i = 0; i < target.columns; ++i) {
            std::uint8_t rgb[3];
            InksToRgb(in + column[i], rgb, pass.invertedInks);
            out[i] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        break;
    }
}

// Passes over rows without making them. libjpeg's skip counts whole row groups (the rows one upsampling makes)
// from where it starts; begun inside a group whose first rows were read, it lands on the wrong rows. So the
// rest of such a group is read and dropped first.
void PassOver(const OnePass& pass, JDIMENSION rows)
{
    j_decompress_ptr cinfo = pass.cinfo;
    const auto group = JDIMENSION(cinfo->max_v_samp_factor);
    while (rows > 0 && cinfo->output_scanline % group != 0) {
        if (jpeg_read_scanlines(cinfo, pass.buffer, 1) == 0)
            return;
        --rows;
    }
    if (rows > 0)
        jpeg_skip_scanlines(cinfo, rows);
}

// How many source rows from wanted row w on are wanted one after another, at most kRowsPerCall.
JDIMENSION WantedRun(const OnePass& pass, int w)
{
    if (pass.everyRow)
        return kRowsPerCall;
    JDIMENSION count = 1;
    while (w + int(count) < pass.wantedCount && count < kRowsPerCall &&
           pass.wanted[w + count] == pass.wanted[w] + int(count))
        ++count;
    return count;
}

// Makes each target's rows whose source rows are among the got rows read from first on.
void SampleRows(OnePass& pass, JDIMENSION first, JDIMENSION got)
{
    for (std::size_t k = 0; k < pass.targetCount; ++k) {
        PassTarget& target = pass.targets[k];
        for (int& t = target.next; t < target.rows && JDIMENSION(target.sourceRow[t]) < first + got; ++t) {
            QRgb* out = target.out + std::size_t(t) * target.outStride;
            if (t > 0 && target.sourceRow[t] == target.sourceRow[t - 1])
                std::memcpy(out, out - target.outStride, sizeof(QRgb) * target.columns);
            else
                SampleRow(pass, target, pass.buffer[JDIMENSION(target.sourceRow[t]) - first], out);
        }
    }
}

void ReadAndSample(void* context)
{
    auto* pass = static_cast<OnePass*>(context);
    j_decompress_ptr cinfo = pass->cinfo;
    const JDIMENSION height = cinfo->output_height;
    int w = 0;
    while (w < pass->wantedCount) {
        const auto wanted = JDIMENSION(pass->wanted[w]);
        if (!pass->everyRow && cinfo->output_scanline < wanted)
            PassOver(*pass, wanted - cinfo->output_scanline);
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, pass->buffer, WantedRun(*pass, w));
        if (got == 0)
            return;
        SampleRows(*pass, first, got);
        while (w < pass->wantedCount && JDIMENSION(pass->wanted[w]) < first + got)
            ++w;
    }
    // The rest of the picture is still decoded, so that its errors surface as in a full decoding. Skipping to
    // the bottom would end the scan without reading its data, so the last row is read.
    if (pass->everyRow) {
        while (cinfo->output_scanline < height)
            if (jpeg_read_scanlines(cinfo, pass->buffer, kRowsPerCall) == 0)
                return;
    } else if (cinfo->output_scanline < height) {
        if (cinfo->output_scanline + 1 < height)
            PassOver(*pass, height - 1 - cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, pass->buffer, 1);
    }
}

// What one target of the pass keeps outside libjpeg's reach: its row and column maps and the bitmap it is drawn
// into, handed over whole at the end, so that a decoding that fails half way leaves the target as it was.
struct TargetMaps {
    StretchRegion region;
    std::vector<int> sourceRow;
    std::vector<std::uint32_t> column;
    TBitmap drawn;
};

}  // namespace

void DecodeJpegOnto(JpegDecompressor& decompressor, const std::vector<TDrawTarget>& targets, TMemoryShare& share,
                    std::vector<std::string>* warnings, const ColourTransform* colour)
{
    jpeg_decompress_struct& info = decompressor.Info();
    const JpegDecoding decoding =
        PrepareJpegDecoding(decompressor, TJPEGPixelFormat::jf24Bit, JpegCodings::HuffmanOnly);
    // Only what this pass holds is drawn: a picture is refused when that does not fit, not when a full-size
    // decoding would not have. The rows read at a time are within DecodingBytes' allowance for working rows.
    const std::size_t rowBytes = std::size_t(info.output_width) * std::size_t(info.output_components);
    const TShareDraw drawnMemory(share, DecodingBytes(info, decoding, false));
    decompressor.StartDecompress(drawnMemory.Bytes() + share.Left());

    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    std::vector<TargetMaps> maps(targets.size());
    std::vector<PassTarget> passTargets(targets.size());
    std::vector<int> wanted;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const TRect& rect = targets[k].rect;
        TargetMaps& map = maps[k];
        map.region = StretchClip(*targets[k].bitmap, rect);
        if (!map.region.Empty()) {
            const std::int64_t rectH = std::int64_t(rect.Bottom) - rect.Top;
            map.column = StretchColumns(map.region, rect, width, decoding.inks ? 4 : decoding.paletted ? 1 : 3);
            for (int y = map.region.y0; y < map.region.y1; ++y)
                map.sourceRow.push_back(StretchSourceIndex(y - std::int64_t(rect.Top), rectH, height));
            map.drawn.SetSizeUnfilled(map.region.x1 - map.region.x0, map.region.y1 - map.region.y0);
            wanted.insert(wanted.end(), map.sourceRow.begin(), map.sourceRow.end());
        }
        PassTarget& target = passTargets[k];
        target.sourceRow = map.sourceRow.data();
        target.rows = static_cast<int>(map.sourceRow.size());
        target.column = map.column.data();
        target.columns = map.column.size();
        target.out = map.region.Empty() ? nullptr : reinterpret_cast<QRgb*>(map.drawn.ScanLine(0));
        target.outStride = map.region.Empty() ? 0 : static_cast<std::size_t>(map.drawn.BytesPerLine()) / sizeof(QRgb);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // The colours of 8-bit indexes, as StretchCopy shows them.
    const std::array<QRgb, 256> colours = StretchColours(decoding.paletted ? PaletteOf(info) : QVector<QRgb>());
    std::vector<JSAMPLE> buffer(kRowsPerCall * rowBytes);
    std::vector<JSAMPROW> bufferRows(kRowsPerCall);
    for (JDIMENSION i = 0; i < kRowsPerCall; ++i)
        bufferRows[i] = buffer.data() + i * rowBytes;

    OnePass pass{};
    pass.cinfo = &info;
    pass.targets = passTargets.data();
    pass.targetCount = passTargets.size();
    pass.wanted = wanted.data();
    pass.wantedCount = static_cast<int>(wanted.size());
    pass.buffer = bufferRows.data();
    pass.kind = decoding.inks ? RowKind::Inks : decoding.paletted ? RowKind::Indexes : RowKind::Rgb;
    pass.colours = colours.data();
    pass.invertedInks = decoding.invertedInks;
    // A transform only for the colours it was made for; grey, which comes as indexes, stays grey.
    std::size_t widest = 0;
    for (const PassTarget& target : passTargets)
        widest = std::max(widest, target.columns);
    std::vector<std::uint8_t> gathered;
    std::vector<std::uint8_t> srgb;
    if (colour && colour->Ready() && pass.kind != RowKind::Indexes &&
        (colour->Input() == ColourInput::Rgb) == (pass.kind == RowKind::Rgb)) {
        gathered.resize(widest * 4);
        srgb.resize(widest * 3);
        pass.colour = colour;
        pass.gathered = gathered.data();
        pass.srgb = srgb.data();
    }
    pass.everyRow = info.quantize_colors != FALSE;
    decompressor.Run(ReadAndSample, &pass);
    decompressor.FinishDecompress();
    if (warnings)
        *warnings = decompressor.Warnings();

    for (std::size_t k = 0; k < targets.size(); ++k) {
        TBitmap& target = *targets[k].bitmap;
        const TargetMaps& map = maps[k];
        CheckStretchTarget(target);
        if (map.region.Empty())
            continue;
        if (map.region.Covers(target)) {
            target.Assign(map.drawn);
            continue;
        }
        for (int y = map.region.y0; y < map.region.y1; ++y)
            std::memcpy(reinterpret_cast<QRgb*>(target.ScanLine(y)) + map.region.x0,
                        map.drawn.ScanLine(y - map.region.y0),
                        sizeof(QRgb) * std::size_t(map.region.x1 - map.region.x0));
    }
}

void DecodeJpegOnto(JpegDecompressor& decompressor, TBitmap& target, const TRect& rect, TMemoryShare& share,
                    std::vector<std::string>* warnings)
{
    DecodeJpegOnto(decompressor, {{&target, rect}}, share, warnings, nullptr);
}

void DecodeJpegOnto(const std::uint8_t* data, std::size_t size, TBitmap& target, const TRect& rect,
                    std::vector<std::string>* warnings)
{
    JpegDecompressor decompressor(data, size);
    TMemoryReservation reservation;
    TMemoryShare share(reservation);
    DecodeJpegOnto(decompressor, target, rect, share, warnings);
}
