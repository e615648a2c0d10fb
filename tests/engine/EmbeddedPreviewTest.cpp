#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandOutput.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "PreviewFixtures.h"
#include "engine/ThumbnailFile.h"

// The thumbnails of photographs that hold a preview of their own: the preview and the photograph are of different
// flat colours, so that the thumbnail shows which was decoded, and its sides show they are the photograph's.

namespace {

using previews::Bytes;

const std::uint8_t kRed[3] = {200, 30, 30};
const std::uint8_t kYellow[3] = {220, 200, 40};
const std::uint8_t kBlue[3] = {30, 30, 200};
const std::uint8_t kGreen[3] = {40, 190, 60};

// A 600 x 400 photograph: a 256 thumbnail is 256 x round(400 x 256 / 600) = 256 x 171.
const Bytes& Photograph()
{
    static const Bytes bytes = previews::FlatJpeg(600, 400, kRed);
    return bytes;
}

Bytes Preview(int width, int height)
{
    return previews::FlatJpeg(width, height, kBlue);
}

Bytes WithMpPreview(const Bytes& preview, std::optional<std::uint32_t> size = std::nullopt,
                    std::optional<std::uint32_t> offset = std::nullopt)
{
    return previews::WithMultiPicture(Photograph(), {{0x010002, preview, size, offset}});
}

Bytes WithExifPreview(const Bytes& preview)
{
    previews::ExifThumbnail exif;
    exif.bigEndian = true;
    exif.thumbnail = preview;
    return previews::AfterSoi(Photograph(), previews::ExifSegment(exif));
}

// Whether the decoded pixel at (x, y) is of colour, within what JPEG's rounding of a flat colour leaves.
bool IsColour(const fixtures::Decoded& picture, int x, int y, const std::uint8_t (&colour)[3])
{
    const std::uint8_t* pixel = &picture.pixels[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3];
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(pixel[i]) - int(colour[i])) > 12)
            return false;
    return true;
}

std::string ColourName(const fixtures::Decoded& picture, int x, int y)
{
    if (picture.pixels.empty())
        return "(nothing decoded)";
    if (IsColour(picture, x, y, kRed))
        return "the photograph's red";
    if (IsColour(picture, x, y, kYellow))
        return "the photograph's yellow";
    if (IsColour(picture, x, y, kBlue))
        return "the preview's blue";
    if (IsColour(picture, x, y, kGreen))
        return "the preview's green";
    const std::uint8_t* pixel = &picture.pixels[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3];
    return "another colour " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
           std::to_string(pixel[2]);
}

class EmbeddedPreviewThumbnail : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // The thumbnail of bytes made with settings, decoded; the outcome in made.
    fixtures::Decoded Make(const Bytes& bytes, const ThumbnailSettings& settings, ThumbnailOutcome& made) const
    {
        fixtures::WriteFileBytes(Path("photo.jpg"), bytes);
        return MakeOf(Path("photo.jpg"), settings, made);
    }
    fixtures::Decoded MakeOf(const std::string& source, const ThumbnailSettings& settings, ThumbnailOutcome& made) const
    {
        EXPECT_EQ(Message([&] { made = MakeThumbnailFile(source, Path("out.jpg"), settings); }), "(no exception)");
        return fixtures::DecodeJpeg(fixtures::ReadFileBytes(Path("out.jpg")));
    }

    QTemporaryDir dir;
};

ThumbnailSettings PreviewSettings(int size)
{
    ThumbnailSettings settings{size};
    settings.smooth = true;
    settings.embeddedPreview = true;
    return settings;
}

struct SourceCase {
    const char* name;
    Bytes file;
    ThumbnailSettings settings;
    bool fromPreview;
    // The thumbnail's sides, from the photograph's 600 x 400 by the size rule.
    int width;
    int height;
};

std::vector<SourceCase> SourceCases()
{
    Bytes cut = Preview(300, 200);
    cut.resize(cut.size() * 2 / 3);
    Bytes noTables = Preview(300, 200);
    // The preview's quantization tables' marker made a comment: libjpeg refuses the frame without them.
    noTables[std::size_t(std::find(noTables.begin() + 2, noTables.end(), 0xDB) - noTables.begin())] = 0xFE;
    ThumbnailSettings off = PreviewSettings(256);
    off.embeddedPreview = false;
    ThumbnailSettings notSmooth = PreviewSettings(256);
    notSmooth.smooth = false;
    ThumbnailSettings crop = PreviewSettings(100);
    crop.crop = TCrop::Centre;
    const std::uint32_t previewBytes = std::uint32_t(Preview(300, 200).size());
    const Bytes progressive = previews::FlatJpeg(300, 200, kBlue, nullptr, true);
    return {
        {"large enough, same aspect", WithMpPreview(Preview(300, 200)), PreviewSettings(256), true, 256, 171},
        {"as large as the thumbnail", WithMpPreview(Preview(300, 200)), PreviewSettings(300), true, 300, 200},
        {"one pixel too small", WithMpPreview(Preview(300, 200)), PreviewSettings(301), false, 301, 201},
        {"EXIF's, large enough", WithExifPreview(Preview(150, 100)), PreviewSettings(150), true, 150, 100},
        {"EXIF's, too small", WithExifPreview(Preview(150, 100)), PreviewSettings(151), false, 151, 101},
        {"letterboxed", WithMpPreview(Preview(320, 180)), PreviewSettings(256), false, 256, 171},
        {"wider by exactly 1 %", WithMpPreview(Preview(303, 200)), PreviewSettings(256), true, 256, 171},
        {"wider by more than 1 %", WithMpPreview(Preview(304, 200)), PreviewSettings(256), false, 256, 171},
        {"cut short (libjpeg warns)", WithMpPreview(cut, std::uint32_t(cut.size())), PreviewSettings(256), false, 256,
         171},
        {"its frame refused by libjpeg", WithMpPreview(noTables), PreviewSettings(256), false, 256, 171},
        {"its offset past the file's end", WithMpPreview(Preview(300, 200), std::nullopt, 0x00FFFFF0),
         PreviewSettings(256), false, 256, 171},
        {"its size past the file's end", WithMpPreview(Preview(300, 200), previewBytes + 1), PreviewSettings(256),
         false, 256, 171},
        {"offset and size wrapping past 2^32", WithMpPreview(Preview(300, 200), 0xFFFFFFF0), PreviewSettings(256),
         false, 256, 171},
        {"not asked for", WithMpPreview(Preview(300, 200)), off, false, 256, 171},
        {"not smooth", WithMpPreview(Preview(300, 200)), notSmooth, false, 256, 171},
        // A progressive preview holds every block's coefficients, more than a baseline photograph's rows; within
        // the budget it is used all the same.
        {"progressive, of a baseline photograph", WithMpPreview(progressive), PreviewSettings(256), true, 256, 171},
        // The 150 x 100 thumbnail covering the box, its middle 100 x 100 kept.
        {"a centre crop", WithMpPreview(Preview(300, 200)), crop, true, 100, 100},
    };
}

TEST_F(EmbeddedPreviewThumbnail, ComesFromThePreviewOnlyWhenItSuitsAndDecodes)
{
    for (const SourceCase& c : SourceCases()) {
        SCOPED_TRACE(c.name);
        ThumbnailOutcome made;
        const fixtures::Decoded thumbnail = Make(c.file, c.settings, made);
        EXPECT_EQ(made.width, c.width);
        EXPECT_EQ(made.height, c.height);
        ASSERT_EQ(thumbnail.width, c.width);
        ASSERT_EQ(thumbnail.height, c.height);
        EXPECT_EQ(ColourName(thumbnail, c.width / 2, c.height / 2),
                  c.fromPreview ? "the preview's blue" : "the photograph's red");
        // A preview's damage is not the photograph's: the thumbnail made from the photograph warns of nothing.
        EXPECT_TRUE(made.warnings.empty()) << made.warnings.front();
    }
}

// Runs a command of the test, failing the test when it fails.
void RunCommand(const std::string& command)
{
    std::string failure;
    CommandOutput(command, failure);
    EXPECT_EQ(failure, "");
}

TEST_F(EmbeddedPreviewThumbnail, ComesFromAMultiPictureFileWrittenByPillow)
{
    const std::string mpo = Path("pillow.jpg");
    RunCommand(std::string(TOLVANER_SYSTEM_PYTHON) + " -c \"import sys; from PIL import Image; " +
               "Image.new('RGB', (600, 400), (200, 30, 30)).save(sys.argv[1], format='MPO', save_all=True, " +
               "append_images=[Image.new('RGB', (300, 200), (30, 30, 200))], quality=95)\" '" + mpo + "'");
    for (const int size : {256, 301}) {
        SCOPED_TRACE(size);
        ThumbnailOutcome made;
        const fixtures::Decoded thumbnail = MakeOf(mpo, PreviewSettings(size), made);
        ASSERT_EQ(thumbnail.width, size);
        ASSERT_EQ(thumbnail.height, size == 256 ? 171 : 201);
        EXPECT_EQ(ColourName(thumbnail, thumbnail.width / 2, thumbnail.height / 2),
                  size == 256 ? "the preview's blue" : "the photograph's red");
    }
}

TEST_F(EmbeddedPreviewThumbnail, ComesFromAnExifThumbnailInsertedByExiv2)
{
    fixtures::WriteFileBytes(Path("photo.jpg"), Photograph());
    fixtures::WriteFileBytes(Path("photo-thumb.jpg"), Preview(150, 100));
    RunCommand(std::string(TOLVANER_EXIV2_TOOL) + " -it '" + Path("photo.jpg") + "'");
    ASSERT_NE(fixtures::ReadFileBytes(Path("photo.jpg")).size(), Photograph().size()) << "exiv2 inserted nothing";
    for (const int size : {150, 151}) {
        SCOPED_TRACE(size);
        ThumbnailOutcome made;
        const fixtures::Decoded thumbnail = MakeOf(Path("photo.jpg"), PreviewSettings(size), made);
        ASSERT_EQ(thumbnail.width, size);
        ASSERT_EQ(thumbnail.height, size == 150 ? 100 : 101);
        EXPECT_EQ(ColourName(thumbnail, thumbnail.width / 2, thumbnail.height / 2),
                  size == 150 ? "the preview's blue" : "the photograph's red");
    }
}

TEST_F(EmbeddedPreviewThumbnail, IsTurnedByThePhotographsOrientation)
{
    // Stored left halves red and blue, right halves yellow and green; a quarter turn clockwise (6) puts the stored
    // left half on top. Shown 400 x 600: the thumbnail is 171 x 256.
    const Bytes photograph = previews::FlatJpeg(600, 400, kRed, &kYellow);
    const Bytes preview = previews::FlatJpeg(300, 200, kBlue, &kGreen);
    previews::ExifThumbnail exif;
    exif.orientation = 6;
    const Bytes file =
        previews::WithMultiPicture(previews::AfterSoi(photograph, previews::ExifSegment(exif)), {{0x010001, preview}});
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "from the preview" : "from the photograph");
        ThumbnailSettings settings = PreviewSettings(256);
        settings.autoOrient = true;
        settings.embeddedPreview = embedded;
        ThumbnailOutcome made;
        const fixtures::Decoded thumbnail = Make(file, settings, made);
        ASSERT_EQ(thumbnail.width, 171);
        ASSERT_EQ(thumbnail.height, 256);
        EXPECT_EQ(ColourName(thumbnail, 85, 40), embedded ? "the preview's blue" : "the photograph's red");
        EXPECT_EQ(ColourName(thumbnail, 85, 215), embedded ? "the preview's green" : "the photograph's yellow");
    }
}

TEST_F(EmbeddedPreviewThumbnail, IsNotDecodedWhenItsDecodingWouldMakeTheJobLargerThanTheBudget)
{
    // A baseline 2400 x 1600 photograph's thumbnail of 256 holds well under 8 MiB (libjpeg's rows at a quarter, the
    // thumbnail, its encoding). Its progressive preview of the same sides holds every block's coefficients: 300 x 200
    // luma and twice 150 x 100 chroma blocks of 128 bytes, 11.52 MB. A budget of 8 MiB has room for the one only.
    const Bytes file = previews::WithMultiPicture(previews::FlatJpeg(2400, 1600, kRed),
                                                  {{0x010002, previews::FlatJpeg(2400, 1600, kBlue, nullptr, true)}});
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "a budget of 8 MiB" : "the machine's budget");
        std::optional<PinnedMemory> budget;
        if (pinned)
            budget.emplace(std::uint64_t(8) << 20);
        ThumbnailOutcome made;
        const fixtures::Decoded thumbnail = Make(file, PreviewSettings(256), made);
        ASSERT_EQ(thumbnail.width, 256);
        ASSERT_EQ(thumbnail.height, 171);
        EXPECT_EQ(ColourName(thumbnail, 128, 85), pinned ? "the photograph's red" : "the preview's blue");
    }
}

TEST_F(EmbeddedPreviewThumbnail, LeavesTheLimitOnThePhotographsSides)
{
    ThumbnailSettings settings = PreviewSettings(256);
    std::vector<std::pair<int, int>> admitted;
    settings.admit = [&](int width, int height) { admitted.emplace_back(width, height); };
    ThumbnailOutcome made;
    const fixtures::Decoded thumbnail = Make(WithMpPreview(Preview(300, 200)), settings, made);
    EXPECT_EQ(ColourName(thumbnail, 128, 85), "the preview's blue");
    EXPECT_EQ(admitted, (std::vector<std::pair<int, int>>{{600, 400}}));
}

}  // namespace
