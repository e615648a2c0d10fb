/*
 * Checks the thumbnail file that a run writes next to its source: its name, its JPEG segments and
 * frame kind, its size and pixels, the order of beep and confirmation, and what is left on disk
 * when saving fails. Each test builds sources from fixtures::Recipe in the fixture's folder and
 * drives the window as the command tests do. It then reads the output back with the fixtures'
 * segment reader and decoder. Pixels are compared within a mean-difference tolerance, because the
 * file passes through JPEG compression.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <string>

#include "CommandFixture.h"
#include "ThumbnailPixels.h"
#include "graphics/TBitmap.h"
#include "ui/Unit1.h"
#include "vcl/TImage.h"

namespace {

// Compared whole with the fixture's recorded confirmations.
const char kConfirmation[] =
    "The image has been resized and saved in the same directory as the original. The filename will have _thumb "
    "appended to the original filename.";

// Keeps only each segment's marker, in file order, so layouts can be compared without their
// contents.
std::vector<int> Markers(const std::vector<std::uint8_t>& file)
{
    std::vector<int> markers;
    for (const fixtures::Segment& s : fixtures::ReadSegments(file))
        markers.push_back(s.marker);
    return markers;
}

class ThumbnailFile : public CommandFixture {
protected:
    // Outputs are looked for in the fixture's folder, the same one that holds the sources.
    std::string Output(const std::string& name) const { return PathInDir(name); }
    // Hidden and system entries are listed too, so a stray file of any kind would show in the
    // comparisons.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

TEST_F(ThumbnailFile, WrittenBesideTheSourceThenBeepThenConfirmation)
{
    // A comment and an EXIF segment in the source: neither may reach the thumbnail.
    fixtures::JpegRecipe recipe = fixtures::Recipe(800, 600);
    recipe.foreignSegments = true;
    const std::string source = Source("Holiday.Photo.jpeg", recipe);
    const std::vector<std::uint8_t> sourceBytes = fixtures::ReadFileBytes(source);
    const std::vector<int> sourceMarkers = Markers(sourceBytes);
    // Proves the recipe really holds both segments, so their absence from the thumbnail below
    // means something.
    ASSERT_NE(std::find(sourceMarkers.begin(), sourceMarkers.end(), 0xFE), sourceMarkers.end());
    ASSERT_NE(std::find(sourceMarkers.begin(), sourceMarkers.end(), 0xE1), sourceMarkers.end());
    // Only the last dot starts the extension: Holiday.Photo.jpeg gives Holiday.Photo_thumb.JPG,
    // with the extension in capitals.
    const std::string output = Output("Holiday.Photo_thumb.JPG");
    const int beepsBefore = Beeps();
    bool fileCompleteAtConfirmation = false;
    int beepsAtConfirmation = -1;
    ChooseFile(source);
    // Runs while the confirmation is showing, recording the beep count and whether the whole file
    // already decodes at 640 wide.
    ExpectConfirmation([&] {
        beepsAtConfirmation = Beeps();
        fileCompleteAtConfirmation = QFileInfo::exists(QString::fromStdString(output)) &&
                                     fixtures::DecodeJpeg(fixtures::ReadFileBytes(output)).width == 640;
    });
    ClickButton();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(confirmations, std::vector<std::string>{kConfirmation});
    EXPECT_EQ(captions, std::vector<std::string>{"Tolvaner"});
    EXPECT_TRUE(fileCompleteAtConfirmation) << "the file is complete before the confirmation";
    EXPECT_EQ(beepsAtConfirmation, beepsBefore + 1) << "one beep, before the confirmation";
    EXPECT_EQ(Beeps(), beepsBefore + 1);
    EXPECT_EQ(fixtures::ReadFileBytes(source), sourceBytes) << "the source is never changed";
    EXPECT_EQ(Files(), (QStringList{"Holiday.Photo.jpeg", "Holiday.Photo_thumb.JPG"}));

    const std::vector<std::uint8_t> thumb = fixtures::ReadFileBytes(output);
    // The thumbnail's full marker sequence, start to end; any segment copied from the source would
    // add a marker here.
    EXPECT_EQ(Markers(thumb), (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}))
        << "nothing of the source's own segments";
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(thumb);
    EXPECT_EQ(decoded.width, 640);
    EXPECT_EQ(decoded.height, 480);
}

// frameMarker is the frame segment the output must use; width and height give the thumbnail's
// size.
struct LayoutCase {
    const char* label;
    fixtures::JpegRecipe recipe;
    int frameMarker;
    int width;
    int height;
};

// The mean difference of the samples of two pictures of one size, both decoded to RGB.
double MeanDifference(const fixtures::Decoded& a, const fixtures::Decoded& b)
{
    // EXPECT rather than ASSERT, so the helper can still return a value; a mismatch or an empty
    // picture returns 255, the largest possible mean, which fails any tolerance.
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 255;
    long total = 0;
    // Samples 10 and 13 add 3; the total is divided by the sample count, three per pixel.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return double(total) / double(a.pixels.size());
}

// A recipe whose colours change smoothly across the whole picture, so that JPEG compression changes its
// thumbnail only a little.
fixtures::JpegRecipe Smooth(fixtures::JpegRecipe recipe)
{
    // max with 1 avoids a division by zero for a picture one pixel wide or high; a width of 800
    // gives w = 799, so x = 799 maps to 255.
    const int w = std::max(recipe.width - 1, 1);
    const int h = std::max(recipe.height - 1, 1);
    recipe.pixel = [w, h](int x, int y, std::uint8_t* samples) {
        samples[0] = static_cast<std::uint8_t>(x * 255 / w);
        samples[1] = static_cast<std::uint8_t>(y * 255 / h);
        // x + y reaches w + h at the far corner, so the third sample spans 0 to 255 as well.
        samples[2] = static_cast<std::uint8_t>((x + y) * 255 / (w + h));
    };
    return recipe;
}

// Progressive output exactly when the source has more than one scan; a grey source still gives three
// components; a thumbnail one row high is a file like any other. The file holds the thumbnail: its size is the
// one the size rule gives, and its pixels are those of the source's thumbnail, up to what JPEG compression at
// quality 90 and the grey dithering change.
TEST_F(ThumbnailFile, FrameFollowsTheSourceScans)
{
    // 6400 x 10 at 640 gives a height of 10 x 640 / 6400 = 1.
    const LayoutCase cases[] = {
        {"baseline", fixtures::Recipe(800, 600), 0xC0, 640, 480},
        {"progressive", fixtures::Recipe(800, 600, fixtures::Colour::YCbCr, fixtures::Coding::Progressive), 0xC2, 640,
         480},
        {"sequential in separate scans",
         fixtures::Recipe(800, 600, fixtures::Colour::YCbCr, fixtures::Coding::SeparateScans), 0xC2, 640, 480},
        {"grey", fixtures::Recipe(800, 600, fixtures::Colour::Grey), 0xC0, 640, 480},
        {"6400 x 10 gives 640 x 1", fixtures::Recipe(6400, 10), 0xC0, 640, 1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string source = Source("source.jpg", Smooth(c.recipe));
        ChooseFile(source);
        ExpectConfirmation();
        ClickButton();
        const std::vector<std::uint8_t> thumb = fixtures::ReadFileBytes(Output("source_thumb.JPG"));
        const std::vector<fixtures::Segment> segments = fixtures::ReadSegments(thumb);
        const fixtures::Segment* frame = nullptr;
        // Keeps the last baseline or progressive frame segment met; other markers are skipped.
        for (const fixtures::Segment& s : segments)
            if (s.marker == 0xC0 || s.marker == 0xC2)
                frame = &s;
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->marker, c.frameMarker);
        ASSERT_GE(frame->data.size(), 6u);
        // After the precision (1 byte), height (2) and width (2), byte 5 of the frame data counts
        // the components.
        EXPECT_EQ(frame->data[5], 3) << "three components";
        const fixtures::Decoded decoded = fixtures::DecodeJpeg(thumb);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        const fixtures::Decoded expected =
            NearestNeighbourThumbnail(fixtures::DecodeJpeg(fixtures::ReadFileBytes(source)), c.width, c.height);
        // The reference is the nearest-neighbour thumbnail of the decoded source; a mean below 2.0
        // leaves room for compression.
        EXPECT_LT(MeanDifference(decoded, expected), 2.0);
    }
}

TEST_F(ThumbnailFile, SecondRunReplacesTheFirstThumbnail)
{
    const std::string source = Source("photo.jpg", fixtures::Recipe(800, 600));
    ChooseFile(source);
    ExpectConfirmation();
    ClickButton();
    // The second run asks for 320, so the replacing file's size shows which run wrote it: 800 x
    // 600 gives 320 x 240.
    TypeSize("320");
    ChooseFile(source);
    ExpectConfirmation();
    ClickButton();
    EXPECT_EQ(Files(), (QStringList{"photo.jpg", "photo_thumb.JPG"}));
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(fixtures::ReadFileBytes(Output("photo_thumb.JPG")));
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
}

// error builds the expected text from the output path, since some messages name it; previewShown
// says whether the preview holds pixels afterwards.
struct FailureCase {
    const char* label;
    fixtures::JpegRecipe recipe;
    const char* sizeText;
    std::function<void(const std::string& output)> prepare;  // leaves an earlier file (or a directory) there
    std::function<std::string(const std::string& output)> error;
    bool previewShown;
};

// Every failure of the saving steps shows its text, sounds no beep, confirms nothing, leaves any earlier file
// of that name byte for byte and no other file behind; the preview keeps what the run drew.
TEST_F(ThumbnailFile, FailuresLeaveTheEarlierFileAndConfirmNothing)
{
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    const auto earlierFile = [&](const std::string& output) { fixtures::WriteFileBytes(output, earlier); };
    const auto readOnlyFile = [&](const std::string& output) {
        fixtures::WriteFileBytes(output, earlier);
        // Mode 0444 leaves the earlier file readable but not writable.
        ASSERT_EQ(chmod(output.c_str(), 0444), 0);
    };
    const auto directory = [](const std::string& output) { ASSERT_TRUE(QDir().mkdir(QString::fromStdString(output))); };
    const auto cannotCreate = [](const std::string& output) { return "Cannot create file " + output + "."; };
    // Turns a fixed message into a function of the same shape as cannotCreate.
    const auto fixed = [](const char* text) { return [text](const std::string&) { return std::string(text); }; };

    // 1 x 2000 at 640 gives a width of 640 / 2000 = 0.32, so 0 x 640; 400 x 300 at -40 gives -40 x
    // -30.
    const FailureCase cases[] = {
        {"a read-only earlier thumbnail", fixtures::Recipe(400, 300), "640", readOnlyFile, cannotCreate, true},
        {"the name taken by a folder", fixtures::Recipe(400, 300), "640", directory, cannotCreate, true},
        {"a side of 0", fixtures::Recipe(1, 2000), "640", earlierFile,
         fixed("Cannot make a thumbnail of 0 x 640 pixels."), false},
        {"target size 0", fixtures::Recipe(400, 300), "0", earlierFile,
         fixed("Cannot make a thumbnail of 0 x 0 pixels."), false},
        {"a negative target size", fixtures::Recipe(400, 300), "-40", earlierFile,
         fixed("Cannot make a thumbnail of -40 x -30 pixels."), false},
        {"a side over 65500", fixtures::Recipe(100, 1), "65501", earlierFile, fixed("JPEG error #40."), true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder, named after its label, so one case's files cannot change
        // another's listing.
        const QString folder = QString::fromStdString(PathInDir(c.label));
        ASSERT_TRUE(QDir().mkdir(folder));
        const std::string source = (folder + "/photo.jpg").toStdString();
        fixtures::WriteFileBytes(source, fixtures::MakeJpeg(c.recipe));
        const std::string output = (folder + "/photo_thumb.JPG").toStdString();
        c.prepare(output);
        // Listed after prepare, so the earlier file or folder is part of what must remain.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const int beeps = Beeps();
        errors.clear();
        confirmations.clear();

        TypeSize(c.sizeText);
        ChooseFile(source);
        ExpectError();
        ClickButton();

        EXPECT_EQ(errors, std::vector<std::string>{c.error(output)});
        EXPECT_EQ(confirmations, std::vector<std::string>{});
        EXPECT_EQ(Beeps(), beeps);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // Only a regular file is compared byte for byte; the folder case has nothing to read.
        if (QFileInfo(QString::fromStdString(output)).isFile()) {
            EXPECT_EQ(fixtures::ReadFileBytes(output), earlier);
        }
        // Preview() may be null, so pixels are only asked of a preview that exists.
        EXPECT_EQ(Preview() && Preview()->HasPixels(), c.previewShown);
    }
}

}  // namespace
