#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "PreviewFixtures.h"
#include "engine/ThumbnailFile.h"
#include "memory/MemoryShare.h"

// Every step of a job draws on the share the job reserved before it held anything, whichever way the thumbnail
// is made: no step ever asks for more than the share has left, so none grows it beside the other jobs. Each draw
// is seen on its way through a link-time wrap of TShareDraw's constructor (the target links with its --wrap).

namespace {

struct Draw {
    std::uint64_t bytes;
    std::uint64_t left;   // what the share had left before it
    std::uint64_t share;  // the share's size before it
};

std::mutex drawsMutex;
std::vector<Draw> draws;

}  // namespace

extern "C" void __real__ZN10TShareDrawC1ER12TMemorySharem(TShareDraw* self, TMemoryShare& share, std::uint64_t bytes);

extern "C" void __wrap__ZN10TShareDrawC1ER12TMemorySharem(TShareDraw* self, TMemoryShare& share, std::uint64_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(drawsMutex);
        draws.push_back({bytes, share.Left(), share.Bytes()});
    }
    __real__ZN10TShareDrawC1ER12TMemorySharem(self, share, bytes);
}

namespace {

struct PathCase {
    const char* name;
    bool autoOrient;
    bool smooth;
    TJPEGPixelFormat pixelFormat;
    TCrop crop = TCrop::None;
};

const PathCase kPaths[] = {
    {"exact, one pass", false, false, TJPEGPixelFormat::jf24Bit},
    {"exact, an 8-bit display's full decoding", false, false, TJPEGPixelFormat::jf8Bit},
    {"turned (-a)", true, false, TJPEGPixelFormat::jf24Bit},
    {"smooth", false, true, TJPEGPixelFormat::jf24Bit},
    {"turned and smooth", true, true, TJPEGPixelFormat::jf24Bit},
    {"centre crop, drawn", true, false, TJPEGPixelFormat::jf24Bit, TCrop::Centre},
    {"centre crop, an 8-bit display", false, false, TJPEGPixelFormat::jf8Bit, TCrop::Centre},
    {"centre crop, smooth", true, true, TJPEGPixelFormat::jf24Bit, TCrop::Centre},
    {"attention crop", true, false, TJPEGPixelFormat::jf24Bit, TCrop::Attention},
    {"attention crop, smooth", false, true, TJPEGPixelFormat::jf24Bit, TCrop::Attention},
};

struct FileCase {
    const char* name;
    fixtures::Coding coding;
    int orientation;
    int n;
};

const FileCase kFiles[] = {
    {"baseline", fixtures::Coding::Baseline, 1, 200},
    {"progressive, turned a quarter", fixtures::Coding::Progressive, 6, 200},
    {"progressive, mirrored", fixtures::Coding::Progressive, 2, 300},
    {"baseline enlarged, turned", fixtures::Coding::Baseline, 8, 1500},
};

TEST(JobShare, EveryStepOfEveryPathDrawsWithinTheJobsShare)
{
    QTemporaryDir dir;
    for (const PathCase& path : kPaths)
        for (const FileCase& file : kFiles) {
            SCOPED_TRACE(std::string(path.name) + ", " + file.name);
            std::vector<std::uint8_t> bytes =
                fixtures::MakeJpeg(fixtures::Recipe(1200, 800, fixtures::Colour::YCbCr, file.coding));
            if (file.orientation != 1)
                bytes = edits::InsertAt(bytes, 2, edits::ExifOrientation(file.orientation));
            const std::string source = dir.path().toStdString() + "/photo.jpg";
            fixtures::WriteFileBytes(source, bytes);
            ThumbnailSettings settings{file.n, path.pixelFormat};
            settings.autoOrient = path.autoOrient;
            settings.smooth = path.smooth;
            settings.crop = path.crop;
            draws.clear();
            EXPECT_EQ(Message([&] { MakeThumbnailFile(source, dir.path().toStdString() + "/out.jpg", settings); }),
                      "(no exception)");
            // The file, the thumbnail, the decoding (the largest: libjpeg's buffers, or the full-size bitmap) and
            // the saving at least, and the turned copy when there is one.
            ASSERT_GE(draws.size(), 4u);
            std::uint64_t largest = 0;
            for (const Draw& draw : draws) {
                EXPECT_LE(draw.bytes, draw.left) << "a step asked for more than the share had left";
                EXPECT_EQ(draw.share, draws.front().share) << "the share changed during the job";
                largest = std::max(largest, draw.bytes);
            }
            // The decoding holds at least a row of the photograph's blocks: 16 rows of 1200 pixels.
            EXPECT_GE(largest, std::uint64_t(1200) * 16 * 3);
        }
}

}  // namespace

namespace {

// The draws of making the 256 thumbnail of bytes with settings, every one within what the share had left.
std::vector<Draw> DrawsOf(const std::vector<std::uint8_t>& bytes, const ThumbnailSettings& settings)
{
    QTemporaryDir dir;
    const std::string source = dir.path().toStdString() + "/photo.jpg";
    fixtures::WriteFileBytes(source, bytes);
    draws.clear();
    EXPECT_EQ(Message([&] { MakeThumbnailFile(source, dir.path().toStdString() + "/out.jpg", settings); }),
              "(no exception)");
    for (const Draw& draw : draws)
        EXPECT_LE(draw.bytes, draw.left) << "a step asked for more than the share had left";
    return draws;
}

TEST(JobShare, AJobDecodingAPreviewReservesItsDecodingInsteadOfThePhotographs)
{
    // A progressive photograph, whose smooth decoding holds every block's coefficients: 2400 x 1600 at 4:2:0 has
    // 300 x 200 luma blocks and twice 150 x 100 chroma blocks of 64 coefficients of 2 bytes, 11.52 MB. Its 600 x 400
    // baseline preview holds some rows.
    const std::uint8_t grey[3] = {128, 128, 128};
    const std::vector<std::uint8_t> file = previews::WithMultiPicture(
        previews::FlatJpeg(2400, 1600, grey, nullptr, true), {{0x010002, previews::FlatJpeg(600, 400, grey)}});
    ThumbnailSettings settings{256};
    settings.smooth = true;
    const std::vector<Draw> photograph = DrawsOf(file, settings);
    settings.embeddedPreview = true;
    const std::vector<Draw> preview = DrawsOf(file, settings);
    ASSERT_FALSE(photograph.empty());
    ASSERT_FALSE(preview.empty());
    for (const Draw& draw : preview)
        EXPECT_EQ(draw.share, preview.front().share) << "the share changed during the job";
    EXPECT_GE(photograph.front().share, preview.front().share + std::uint64_t(300 * 200 + 2 * 150 * 100) * 64 * 2);
    // Without smooth the photograph is drawn as ever, and so reserved.
    settings.smooth = false;
    const std::vector<Draw> drawn = DrawsOf(file, settings);
    settings.embeddedPreview = false;
    const std::vector<Draw> drawnWithout = DrawsOf(file, settings);
    ASSERT_FALSE(drawn.empty());
    ASSERT_FALSE(drawnWithout.empty());
    EXPECT_EQ(drawn.front().share, drawnWithout.front().share);
}

TEST(JobShare, AJobWhosePreviewFailsToDecodeDrawsWithinTheShareItReservesForThePhotograph)
{
    const std::uint8_t grey[3] = {128, 128, 128};
    std::vector<std::uint8_t> cut = previews::FlatJpeg(600, 400, grey);
    cut.resize(cut.size() / 2);
    const std::vector<std::uint8_t> file =
        previews::WithMultiPicture(previews::FlatJpeg(2400, 1600, grey, nullptr, true), {{0x010002, cut}});
    ThumbnailSettings settings{256};
    settings.smooth = true;
    const std::vector<Draw> photograph = DrawsOf(file, settings);
    settings.embeddedPreview = true;
    const std::vector<Draw> fallen = DrawsOf(file, settings);
    // The photograph's own job follows the preview's: its draws, each within its share, are the photograph's.
    ASSERT_GT(fallen.size(), photograph.size());
    const std::vector<Draw> last(fallen.end() - std::ptrdiff_t(photograph.size()), fallen.end());
    for (std::size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(last[i].bytes, photograph[i].bytes);
        EXPECT_EQ(last[i].share, photograph[i].share);
    }
}

}  // namespace
