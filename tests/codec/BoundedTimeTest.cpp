#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "base/Exceptions.h"
#include "codec/JpegDecompressor.h"
#include "codec/JpegMemorySource.h"
#include "engine/TJPEGImage.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

// Hostile files whose decoding could take very long: thousands of scans over a picture, and a large picture
// whose entropy-coded data is garbage. Each must finish or fail after an amount of work that grows with the
// picture, never with the number of scans alone. The work is counted, not timed, so that a busy machine cannot
// change the outcome: the scans libjpeg reads, the calls of its progress monitor (one per row of blocks of each
// scan it reads, and one per row it delivers) and the fills of the memory source (the first hands over the whole
// file).

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

int BigEndian16(const Bytes& file, std::size_t offset)
{
    return file[offset] << 8 | file[offset + 1];
}

// Offset of the FF byte of the first marker with a code from first to last before the first scan's data, found
// by walking the segments from the start of the file.
std::size_t FindHeaderMarker(const Bytes& file, int first, int last)
{
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        if (file[at + 1] >= first && file[at + 1] <= last)
            return at;
        if (file[at + 1] == 0xDA)
            break;
        at += 2 + static_cast<std::size_t>(BigEndian16(file, at + 2));
    }
    ADD_FAILURE() << "no marker " << first << " to " << last << " before the first scan";
    return file.size();
}

// The file with `copies` copies of its first scan header put in just before its end-of-image marker, each
// followed at once by the next marker: scans without data, the cheapest a file can make.
Bytes WithEmptyScans(const Bytes& file, int copies)
{
    const std::size_t scan = FindHeaderMarker(file, 0xDA, 0xDA);
    if (scan == file.size())
        return {};
    const Bytes header(file.begin() + static_cast<long>(scan),
                       file.begin() + static_cast<long>(scan + 2 + BigEndian16(file, scan + 2)));
    Bytes result(file.begin(), file.end() - 2);
    for (int i = 0; i < copies; ++i)
        result.insert(result.end(), header.begin(), header.end());
    result.push_back(0xFF);
    result.push_back(0xD9);
    return result;
}

// A small file's headers declaring width x height, then its first scan header followed by `bytes` of
// pseudo-random data that holds no marker (every FF is followed by a stuffed 00), then the end of image.
Bytes WithGarbageScan(const Bytes& file, int width, int height, std::size_t bytes)
{
    const std::size_t frame = FindHeaderMarker(file, 0xC0, 0xC2);
    const std::size_t scan = FindHeaderMarker(file, 0xDA, 0xDA);
    if (frame == file.size() || scan == file.size())
        return {};
    Bytes result(file.begin(), file.begin() + static_cast<long>(scan + 2 + BigEndian16(file, scan + 2)));
    result[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    result[frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
    result[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    result[frame + 8] = static_cast<std::uint8_t>(width & 0xFF);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        const auto byte = static_cast<std::uint8_t>(state >> 16);
        result.push_back(byte);
        if (byte == 0xFF)
            result.push_back(0x00);
    }
    result.push_back(0xFF);
    result.push_back(0xD9);
    return result;
}

// Loads the file and draws it into a 64 x 64 thumbnail, as a run does; returns the error's text or
// "(no exception)".
std::string Thumbnail(const Bytes& file)
{
    return Message([&] {
        TJPEGImage picture;
        picture.LoadFromMemory(file);
        TBitmap thumbnail;
        thumbnail.SetWidth(64);
        thumbnail.SetHeight(64);
        thumbnail.Canvas().StretchDraw(thumbnail.Canvas().ClipRect(), picture);
    });
}

struct Work {
    std::string message = "(no exception)";
    int scans = 0;          // the number of the last scan libjpeg began to read
    long monitorCalls = 0;  // of the progress monitor
    long fills = 0;         // of the memory source
    JDIMENSION rows = 0;    // delivered
};

// libjpeg's callbacks are plain functions: the monitor finds its counter through the struct libjpeg hands it, the
// fill through variables of this file (one decoding runs at a time).
struct CountingMonitor {
    jpeg_progress_mgr pub;  // first, so that libjpeg's pointer is also ours
    void (*inner)(j_common_ptr);
    long calls;
};

void CountMonitorCall(j_common_ptr cinfo)
{
    auto* monitor = reinterpret_cast<CountingMonitor*>(cinfo->progress);
    ++monitor->calls;
    monitor->inner(cinfo);
}

boolean (*innerFill)(j_decompress_ptr) = nullptr;
long fills = 0;

boolean CountFill(j_decompress_ptr cinfo)
{
    ++fills;
    return innerFill(cinfo);
}

struct RowReading {
    j_decompress_ptr cinfo;
    JSAMPLE* row;
};

void ReadAllRows(void* context)
{
    auto* reading = static_cast<RowReading*>(context);
    JSAMPROW row = reading->row;
    while (reading->cinfo->output_scanline < reading->cinfo->output_height)
        if (jpeg_read_scanlines(reading->cinfo, &row, 1) != 1)
            return;
}

// Decodes the file as the picture's decoding does, on the same decompressor (which keeps the scan limit) and
// memory source, with the same scale and smoothing, counting libjpeg's work on the way.
Work CountedDecoding(const Bytes& file)
{
    Work work;
    CountingMonitor monitor{};
    fills = 0;
    try {
        JpegDecompressor decompressor(file.data(), file.size());
        jpeg_decompress_struct& info = decompressor.Info();
        monitor.inner = info.progress->progress_monitor;
        monitor.pub.progress_monitor = CountMonitorCall;
        info.progress = &monitor.pub;
        innerFill = info.src->fill_input_buffer;
        info.src->fill_input_buffer = CountFill;
        info.scale_num = 1;
        info.scale_denom = 1;
        info.do_block_smoothing = TRUE;
        info.dct_method = JDCT_FLOAT;
        try {
            decompressor.StartDecompress(std::uint64_t(1) << 40);
            std::vector<JSAMPLE> row(std::size_t(info.output_width) * std::size_t(info.output_components));
            RowReading reading{&info, row.data()};
            decompressor.Run(ReadAllRows, &reading);
            decompressor.FinishDecompress();
        } catch (const Exception& e) {
            work.message = e.Message();
        }
        work.scans = info.input_scan_number;
        work.rows = info.output_scanline;
    } catch (const Exception& e) {
        work.message = e.Message();
    }
    work.monitorCalls = monitor.calls;
    work.fills = fills;
    return work;
}

// The most work a decoding of a picture of the given height may take that reads the given number of scans:
// each scan a call per row of blocks (at most a row of blocks per 8 rows of pixels), one more to begin it and
// one at its end, and a call per row delivered.
long WorkBound(int scans, int height)
{
    return long(scans + 1) * ((height + 7) / 8 + 2) + height;
}

// The most fills that reading a file may take: one hands over all its bytes, and the end-of-image marker that the
// source supplies once the data runs out may be asked for again.
long FillBound(std::size_t)
{
    return 3;
}

// A budget every machine meets, so that the memory guard decides the same everywhere; the largest of these
// pictures takes about 100 MB.
constexpr std::uint64_t kBudget = std::uint64_t(1) << 30;

TEST(BoundedTime, ThousandsOfScansFailAfterTheThousandth)
{
    const PinnedMemory pinned(kBudget);
    // libjpeg's simple progression gives a colour picture 10 scans.
    constexpr int kSide = 1024;
    const Bytes progressive = fixtures::MakeJpeg(fixtures::Recipe(kSide, kSide, Colour::YCbCr, Coding::Progressive));
    struct Case {
        const char* name;
        int addedScans;
        const char* message;
        int scansRead;
    };
    const Case cases[] = {
        {"1000 scans in all decode", 990, "(no exception)", 1000},
        {"1001 scans fail", 991, "JPEG error #14", 1001},
        {"100000 scans fail as soon", 99990, "JPEG error #14", 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WithEmptyScans(progressive, c.addedScans);
        EXPECT_EQ(Thumbnail(file), c.message);
        const Work work = CountedDecoding(file);
        EXPECT_EQ(work.message, c.message);
        EXPECT_EQ(work.scans, c.scansRead);
        EXPECT_LE(work.monitorCalls, WorkBound(c.scansRead, kSide));
        // The scans after the limit are not even read: reading ends with the header of the 1001st.
        const std::size_t header = (file.size() - progressive.size()) / std::size_t(c.addedScans);
        EXPECT_LE(work.fills, FillBound(progressive.size() + header * std::size_t(std::min(c.addedScans, 991))));
    }
}

TEST(BoundedTime, GarbageEntropyDataEndsWithThePicture)
{
    const PinnedMemory pinned(kBudget);
    const Bytes small = fixtures::MakeJpeg(fixtures::Recipe(16, 16));
    const Bytes progressive = fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::YCbCr, Coding::Progressive));
    constexpr int kSide = 4096;
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"baseline 4096 x 4096, 4 MB of garbage", WithGarbageScan(small, kSide, kSide, 4u << 20)},
        {"baseline 4096 x 4096, 1 KB of garbage", WithGarbageScan(small, kSide, kSide, 1024)},
        {"progressive 4096 x 4096, 4 MB of garbage", WithGarbageScan(progressive, kSide, kSide, 4u << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // libjpeg recovers from corrupt data by itself, and its warnings are not errors.
        EXPECT_EQ(Thumbnail(c.file), "(no exception)");
        const Work work = CountedDecoding(c.file);
        EXPECT_EQ(work.message, "(no exception)");
        EXPECT_EQ(work.scans, 1);
        EXPECT_EQ(work.rows, JDIMENSION(kSide));
        EXPECT_LE(work.monitorCalls, WorkBound(1, kSide));
        EXPECT_LE(work.fills, FillBound(c.file.size()));
    }
}

// Every scan is a pass over the whole picture, even one without data, so over a large picture fewer scans already
// take long: scans times pixels may come to 2^32 at most, 256 scans over 4096 x 4096 pixels. A file that goes
// past it fails at the first scan too many, having read no more.
TEST(BoundedTime, ScansTimesPixelsAreBounded)
{
    const PinnedMemory pinned(kBudget);
    constexpr int kSide = 4096;
    constexpr int kAllowed = int((std::uint64_t(1) << 32) / (std::uint64_t(kSide) * kSide));
    // libjpeg's simple progression gives a grey picture 6 scans; a small one declares the large size.
    const Bytes progressive = edits::WithDeclaredSize(
        fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::Grey, Coding::Progressive)), kSide, kSide);
    struct Case {
        const char* name;
        int scans;
        const char* message;
    };
    const Case cases[] = {
        {"as many scans as allowed decode", kAllowed, "(no exception)"},
        {"one scan more fails", kAllowed + 1, "JPEG error #14"},
        {"999 scans fail as soon", 999, "JPEG error #14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WithEmptyScans(progressive, c.scans - 6);
        EXPECT_EQ(Thumbnail(file), c.message);
        const Work work = CountedDecoding(file);
        EXPECT_EQ(work.message, c.message);
        const int read = std::min(c.scans, kAllowed + 1);
        EXPECT_EQ(work.scans, read);
        EXPECT_LE(work.monitorCalls, WorkBound(read, kSide));
    }
}

}  // namespace
