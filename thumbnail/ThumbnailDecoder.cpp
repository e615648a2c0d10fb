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

// Plain data only: libjpeg's error exit may leave the step at any call.
struct OnePass {
    j_decompress_ptr cinfo;
    const int* sourceRow;  // the source row of each target row, top to bottom (never decreasing)
    int rows;
    const std::uint32_t* column;  // the byte offset in a source row of each target column
    std::size_t columns;
    QRgb* out;              // the first target row
    std::size_t outStride;  // in pixels
    JSAMPROW* buffer;       // kRowsPerCall rows of libjpeg's output
    RowKind kind;
    const QRgb* colours;  // of palette indexes
    bool invertedInks;
    bool everyRow;  // dithered rows depend on the rows before them, so none may be passed over
};

void SampleRow(const OnePass& pass, const JSAMPLE* in, QRgb* out)
{
    const std::uint32_t* column = pass.column;
    switch (pass.kind) {
    case RowKind::Rgb:
        for (std::size_t i = 0; i < pass.columns; ++i) {
            const JSAMPLE* p = in + column[i];
            out[i] = qRgb(p[0], p[1], p[2]);
        }
        break;
    case RowKind::Indexes:
        for (std::size_t i = 0; i < pass.columns; ++i)
            out[i] = pass.colours[in[column[i]]];
        break;
    case RowKind::Inks:
        for (std::size_t i = 0; i < pass.columns; ++i) {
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

// How many source rows from the one of target row t on are wanted one after another, at most kRowsPerCall.
JDIMENSION WantedRun(const OnePass& pass, int t)
{
    if (pass.everyRow)
        return kRowsPerCall;
    const int first = pass.sourceRow[t];
    JDIMENSION count = 1;
    for (int u = t + 1; u < pass.rows && count < kRowsPerCall; ++u) {
        const int row = pass.sourceRow[u];
        if (row == first + int(count))
            ++count;
        else if (row != first + int(count) - 1)
            break;
    }
    return count;
}

void ReadAndSample(void* context)
{
    auto* pass = static_cast<OnePass*>(context);
    j_decompress_ptr cinfo = pass->cinfo;
    const JDIMENSION height = cinfo->output_height;
    int t = 0;
    while (t < pass->rows) {
        const auto wanted = JDIMENSION(pass->sourceRow[t]);
        if (!pass->everyRow && cinfo->output_scanline < wanted)
            PassOver(*pass, wanted - cinfo->output_scanline);
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, pass->buffer, WantedRun(*pass, t));
        if (got == 0)
            return;
        for (; t < pass->rows && JDIMENSION(pass->sourceRow[t]) < first + got; ++t) {
            QRgb* out = pass->out + std::size_t(t) * pass->outStride;
            if (t > 0 && pass->sourceRow[t] == pass->sourceRow[t - 1])
                std::memcpy(out, out - pass->outStride, sizeof(QRgb) * pass->columns);
            else
                SampleRow(*pass, pass->buffer[JDIMENSION(pass->sourceRow[t]) - first], out);
        }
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

}  // namespace

void DecodeJpegOnto(JpegDecompressor& decompressor, TBitmap& target, const TRect& rect, TMemoryShare& share,
                    std::vector<std::string>* warnings)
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
    const StretchRegion region = StretchClip(target, rect);
    // Drawn into a bitmap of its own and handed over whole at the end, so that a decoding that fails half way
    // leaves the target as it was.
    TBitmap drawn;
    std::vector<int> sourceRow;
    std::vector<std::uint32_t> column;
    if (!region.Empty()) {
        const std::int64_t rectH = std::int64_t(rect.Bottom) - rect.Top;
        column = StretchColumns(region, rect, width, decoding.inks ? 4 : decoding.paletted ? 1 : 3);
        for (int y = region.y0; y < region.y1; ++y)
            sourceRow.push_back(StretchSourceIndex(y - std::int64_t(rect.Top), rectH, height));
        drawn.SetSizeUnfilled(region.x1 - region.x0, region.y1 - region.y0);
    }

    // The colours of 8-bit indexes, as StretchCopy shows them.
    const std::array<QRgb, 256> colours = StretchColours(decoding.paletted ? PaletteOf(info) : QVector<QRgb>());
    std::vector<JSAMPLE> buffer(kRowsPerCall * rowBytes);
    std::vector<JSAMPROW> bufferRows(kRowsPerCall);
    for (JDIMENSION i = 0; i < kRowsPerCall; ++i)
        bufferRows[i] = buffer.data() + i * rowBytes;

    OnePass pass{};
    pass.cinfo = &info;
    pass.sourceRow = sourceRow.data();
    pass.rows = static_cast<int>(sourceRow.size());
    pass.column = column.data();
    pass.columns = column.size();
    pass.out = region.Empty() ? nullptr : reinterpret_cast<QRgb*>(drawn.ScanLine(0));
    pass.outStride = region.Empty() ? 0 : static_cast<std::size_t>(drawn.BytesPerLine()) / sizeof(QRgb);
    pass.buffer = bufferRows.data();
    pass.kind = decoding.inks ? RowKind::Inks : decoding.paletted ? RowKind::Indexes : RowKind::Rgb;
    pass.colours = colours.data();
    pass.invertedInks = decoding.invertedInks;
    pass.everyRow = info.quantize_colors != FALSE;
    decompressor.Run(ReadAndSample, &pass);
    decompressor.FinishDecompress();
    if (warnings)
        *warnings = decompressor.Warnings();

    CheckStretchTarget(target);
    if (region.Empty())
        return;
    if (region.Covers(target)) {
        target.Assign(drawn);
        return;
    }
    for (int y = region.y0; y < region.y1; ++y)
        std::memcpy(reinterpret_cast<QRgb*>(target.ScanLine(y)) + region.x0, drawn.ScanLine(y - region.y0),
                    sizeof(QRgb) * std::size_t(region.x1 - region.x0));
}

void DecodeJpegOnto(const std::uint8_t* data, std::size_t size, TBitmap& target, const TRect& rect,
                    std::vector<std::string>* warnings)
{
    JpegDecompressor decompressor(data, size);
    TMemoryReservation reservation;
    TMemoryShare share(reservation);
    DecodeJpegOnto(decompressor, target, rect, share, warnings);
}
