#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

#include "DecompressionStarts.h"
#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "PinnedMemory.h"
#include "base/Exceptions.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "thumbnail/SmoothThumbnail.h"
#include "thumbnail/ThumbnailSettings.h"

// A file of several scans that declares a huge picture and more scans than libjpeg may read is refused before
// libjpeg starts decompressing, on every path that decodes: starting is where libjpeg allocates the coefficients of
// the whole picture (760 MB for 16000 x 16000 pixels) and begins reading scans. The calls are counted through the
// link-time wrap of jpeg_start_decompress. The refusal carries libjpeg's own words, those that a plain libjpeg
// decoding holding the same limit gives once it reaches the scan too many.

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

std::atomic<int>& starts = DecompressionStarts();

// A budget every machine meets, so that the memory guard never decides first.
constexpr std::uint64_t kBudget = std::uint64_t(16) << 30;

struct Oracle {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void OracleExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Oracle*>(cinfo->err)->jump, 1);
}

void OracleQuiet(j_common_ptr, int) {}

// The limit as the manual states it: at most 1000 scans, and scans times pixels at most 2^32.
void OracleLimit(j_common_ptr common)
{
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const std::uint64_t scans = static_cast<std::uint64_t>(cinfo->input_scan_number);
    if (scans > 1000 || scans * cinfo->image_width * cinfo->image_height > (std::uint64_t(1) << 32))
        ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

struct Refusal {
    int code = 0;  // libjpeg's message code; 0 when the file decodes
    std::string words;
};

// Plain libjpeg reading the whole file with the limit in its progress monitor.
Refusal LibjpegRefusal(const Bytes& file)
{
    jpeg_decompress_struct cinfo{};
    Oracle errors{};
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> row;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OracleExit;
    errors.pub.emit_message = OracleQuiet;
    progress.progress_monitor = OracleLimit;
    if (setjmp(errors.jump) != 0) {
        char words[JMSG_LENGTH_MAX];
        errors.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), words);
        const Refusal refusal{errors.pub.msg_code, words};
        jpeg_destroy_decompress(&cinfo);
        return refusal;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    row.resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {};
}

struct Outcome {
    std::string message = "(no exception)";
    std::string detail;
    int starts = 0;
};

template <typename Work>
Outcome Caught(Work work)
{
    Outcome outcome;
    starts = 0;
    try {
        work();
    } catch (const Exception& e) {
        outcome.message = e.Message();
        outcome.detail = e.Detail();
    }
    outcome.starts = starts;
    return outcome;
}

// The window's one-pass drawing of a 64 x 64 thumbnail (DecodeJpegOnto).
void DrawOnce(const Bytes& file)
{
    TJPEGImage picture;
    picture.LoadFromMemory(file);
    TBitmap thumbnail;
    thumbnail.SetWidth(64);
    thumbnail.SetHeight(64);
    picture.DrawOnce(thumbnail.Canvas(), thumbnail.Canvas().ClipRect());
}

Outcome DrawnOnce(const Bytes& file)
{
    return Caught([&] { DrawOnce(file); });
}

Bytes ColourProgressive()
{
    return fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::YCbCr, Coding::Progressive));
}

// 999 copies of a colour photograph's first scan over 16000 x 16000 pixels: past the limit at the 17th.
Bytes Bomb()
{
    return edits::WithRepeatedScan(edits::WithDeclaredSize(ColourProgressive(), 16000, 16000), 999);
}

class ScanLimit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    const PinnedMemory pinned{kBudget};
    QTemporaryDir dir;
};

TEST_F(ScanLimit, EveryPathRefusesABombBeforeLibjpegStarts)
{
    const Bytes bomb = Bomb();
    ASSERT_LT(bomb.size(), 20000u);
    // The same scans over a picture that libjpeg can afford to read: past the limit at the 257th scan, which
    // meets the same checks as the 17th, so libjpeg's words are the same.
    const Refusal expected = LibjpegRefusal(edits::WithDeclaredSize(bomb, 4096, 4096));
    ASSERT_EQ(expected.code, JERR_BAD_PROGRESSION);

    const std::string source = Path("bomb.jpg");
    fixtures::WriteFileBytes(source, bomb);
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const auto makeFile = [&](bool autoOrient, bool smooth, TJPEGPixelFormat format) {
        return [=] {
            ThumbnailSettings settings;
            settings.size = 64;
            settings.autoOrient = autoOrient;
            settings.smooth = smooth;
            settings.pixelFormat = format;
            MakeThumbnailFile(source, source + ".thumb.jpg", settings);
        };
    };
    const Case cases[] = {
        {"window, one pass", [&] { DrawOnce(bomb); }},
        {"window, full decoding (8-bit display)",
         [&] {
             TJPEGImage picture(TJPEGPixelFormat::jf8Bit);
             picture.LoadFromMemory(bomb);
             picture.DIBNeeded();
         }},
        {"smooth decoding",
         [&] {
             TBitmap thumbnail;
             DecodeSmoothThumbnail(bomb.data(), bomb.size(), 64, 64, thumbnail);
         }},
        {"thumbnail file", makeFile(false, false, TJPEGPixelFormat::jf24Bit)},
        {"thumbnail file, 8-bit", makeFile(false, false, TJPEGPixelFormat::jf8Bit)},
        {"thumbnail file, -a", makeFile(true, false, TJPEGPixelFormat::jf24Bit)},
        {"thumbnail file, --smooth", makeFile(false, true, TJPEGPixelFormat::jf24Bit)},
        {"thumbnail file, -a --smooth", makeFile(true, true, TJPEGPixelFormat::jf24Bit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Caught(c.work);
        EXPECT_EQ(outcome.message, "JPEG error #14");
        EXPECT_EQ(outcome.detail, expected.words);
        EXPECT_EQ(outcome.starts, 0);
    }
    // The count is of calls indeed: the same photograph without the copies decodes, starting once.
    const Outcome plain = DrawnOnce(edits::WithDeclaredSize(ColourProgressive(), 1600, 1600));
    EXPECT_EQ(plain.message, "(no exception)");
    EXPECT_EQ(plain.starts, 1);
}

// Files of many shapes, each past the limit, or at it: refused before libjpeg starts exactly when libjpeg's own
// reading fails at the limit, with its words, whatever the scans hold, the segments between them and the stuffed,
// fill and restart bytes in their data.
TEST_F(ScanLimit, RefusedExactlyWhenLibjpegsReadingPassesTheLimitWithItsWords)
{
    const Bytes colour = ColourProgressive();
    const Bytes grey = fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::Grey, Coding::Progressive));
    fixtures::JpegRecipe withRestarts = fixtures::Recipe(64, 64, Colour::YCbCr, Coding::Progressive);
    withRestarts.restartRows = 1;
    withRestarts.optimize = true;
    withRestarts.foreignSegments = true;
    const Bytes restarts = fixtures::MakeJpeg(withRestarts);
    const Bytes separate = fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::YCbCr, Coding::SeparateScans));
    const Bytes bands = fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::YCbCr, Coding::ManyBands));
    // A comment segment and fill bytes after every copy of a scan, so that the walk passes segments between scans.
    Bytes commented = edits::WithRepeatedScan(colour, 11, 9);
    {
        const Bytes between = {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xDA, 0xFF, 0x00};
        const edits::Marker scan = edits::Find(commented, 0xDA, 10);
        const Bytes header(commented.begin() + long(scan.offset), commented.begin() + long(scan.offset + scan.length));
        Bytes unit = header;
        unit.insert(unit.end(), between.begin(), between.end());
        Bytes tail;
        for (int i = 0; i < 1000; ++i)
            tail.insert(tail.end(), unit.begin(), unit.end());
        commented = edits::InsertAt(commented, commented.size() - 2, tail);
    }
    // A scan whose parameters are bad by themselves: a band of the first AC coefficients (1 to 5) made to start
    // at the DC coefficient, which a scan codes alone.
    Bytes badScan = edits::WithRepeatedScan(edits::WithDeclaredSize(colour, 4096, 4096), 257, 1);
    const edits::Marker last = edits::Find(badScan, 0xDA, 256);
    badScan[last.offset + last.length - 3] = 0;
    // libjpeg reads nothing after the end of the image.
    Bytes afterEnd = colour;
    {
        const edits::Marker scan = edits::Find(colour, 0xDA);
        for (int i = 0; i < 1200; ++i)
            afterEnd.insert(afterEnd.end(), colour.begin() + long(scan.offset),
                            colour.begin() + long(scan.offset + scan.length));
    }
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"1001 copies of the first scan, 16 x 16", edits::WithRepeatedScan(colour, 1001)},
        {"1000 scans, 16 x 16", edits::WithRepeatedScan(colour, 1000)},
        {"1001 copies of the last scan, 16 x 16", edits::WithRepeatedScan(colour, 1001, 9)},
        {"257 scans over 4096 x 4096", edits::WithRepeatedScan(edits::WithDeclaredSize(colour, 4096, 4096), 257)},
        {"256 scans over 4096 x 4096", edits::WithRepeatedScan(edits::WithDeclaredSize(colour, 4096, 4096), 256)},
        {"grey, copies of an AC scan", edits::WithRepeatedScan(grey, 1200, 3)},
        {"restart markers and optimized tables, 64 x 64", edits::WithRepeatedScan(restarts, 1001, 4)},
        {"one scan per component, sequential", edits::WithRepeatedScan(separate, 1001, 1)},
        {"bands of eight coefficients", edits::WithRepeatedScan(bands, 1001, 7)},
        {"segments, fill and stuffed bytes between the scans", commented},
        {"the scan too many is bad by itself", badScan},
        {"the copies after the end of the image", afterEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Refusal expected = LibjpegRefusal(c.file);
        const Outcome outcome = DrawnOnce(c.file);
        if (expected.code == JERR_BAD_PROGRESSION) {
            EXPECT_EQ(outcome.message, "JPEG error #14");
            EXPECT_EQ(outcome.detail, expected.words);
            EXPECT_EQ(outcome.starts, 0);
        } else {
            EXPECT_EQ(expected.code, 0) << expected.words;
            EXPECT_EQ(outcome.message, "(no exception)");
            EXPECT_EQ(outcome.starts, 1);
        }
    }
}

}  // namespace
