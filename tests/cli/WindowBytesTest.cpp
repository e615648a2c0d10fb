/*
 * Checks that the command line and the window produce identical thumbnail files from the same
 * photograph and size text. Each case's JPEG is written twice, once into a window folder and once
 * into a cli folder. The window is driven through the fixture's typing, file choice, confirmation
 * and click, and the command-line tool then runs on the other copy. The window's thumbnail is
 * decoded to check its size, and the two files are compared by length and then byte by byte.
 */
#include <QDir>

#include "CommandFixture.h"
#include "ThumbProcess.h"

namespace {

// One comparison: the label names the case's folder and trace, and sizeText goes unchanged to both
// front ends.
struct BytesCase {
    const char* label;
    fixtures::JpegRecipe recipe;
    const char* sizeText;
    std::pair<int, int> size;  // the thumbnail's, worked out by hand
};

// Returns a copy of the recipe with both sampling factors replaced; Sampled(..., 2, 2) gives the
// 4:2:0 case.
fixtures::JpegRecipe Sampled(fixtures::JpegRecipe recipe, int h, int v)
{
    recipe.hSampling = h;
    recipe.vSampling = v;
    return recipe;
}

class WindowBytes : public CommandFixture {};

// One engine, two front ends: the command line writes, byte for byte, the file that the window writes when a
// person types the size, presses the button and picks the photograph.
TEST_F(WindowBytes, TheCommandLineMakesTheWindowsFile)
{
    using fixtures::Coding;
    using fixtures::Colour;
    using fixtures::Recipe;
    // The longer side takes the typed size and the other keeps the proportion, rounded: 900 x 500
    // at 300 gives 300 x 166.7, so 167; 7 x 1400 at $C8, which is 200, gives 1 x 200.
    const BytesCase cases[] = {
        {"baseline", Recipe(800, 600), "640", {640, 480}},
        {"baseline 4:2:0, upright", Sampled(Recipe(450, 800), 2, 2), "640", {360, 640}},
        {"progressive", Recipe(800, 600, Colour::YCbCr, Coding::Progressive), "640", {640, 480}},
        {"progressive in bands", Recipe(900, 500, Colour::YCbCr, Coding::ManyBands), "300", {300, 167}},
        {"grey", Recipe(800, 600, Colour::Grey), "640", {640, 480}},
        {"grey progressive", Recipe(500, 700, Colour::Grey, Coding::Progressive), "160", {114, 160}},
        {"CMYK", Recipe(400, 300, Colour::Cmyk), "200", {200, 150}},
        {"YCCK", Recipe(300, 400, Colour::Ycck), "100", {75, 100}},
        {"enlargement", Recipe(200, 150), "640", {640, 480}},
        {"one pixel high", Recipe(6400, 10), "640", {640, 1}},
        {"one pixel wide", Recipe(7, 1400), "$C8", {1, 200}},
        {"size in hexadecimal", Recipe(1024, 768), "$280", {640, 480}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder per case lets the window and cli subfolders both hold photo.jpg and
        // photo_thumb.JPG without one run overwriting another.
        const QString folder = QString::fromStdString(PathInDir(c.label));
        ASSERT_TRUE(QDir().mkpath(folder + "/window") && QDir().mkpath(folder + "/cli"));
        const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(c.recipe);
        const std::string windowSource = (folder + "/window/photo.jpg").toStdString();
        const std::string cliSource = (folder + "/cli/photo.jpg").toStdString();
        fixtures::WriteFileBytes(windowSource, photo);
        fixtures::WriteFileBytes(cliSource, photo);

        TypeSize(c.sizeText);
        ChooseFile(windowSource);
        ExpectConfirmation();
        ClickButton();
        const std::vector<std::uint8_t> window =
            fixtures::ReadFileBytes((folder + "/window/photo_thumb.JPG").toStdString());

        ThumbCall call;
        call.args = {"-q", "-s", c.sizeText, cliSource};
        const ThumbRun run = RunThumb(call);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::uint8_t> cli = fixtures::ReadFileBytes((folder + "/cli/photo_thumb.JPG").toStdString());

        // An empty window file fails the case here rather than being decoded.
        ASSERT_FALSE(window.empty());
        const fixtures::Decoded decoded = fixtures::DecodeJpeg(window);
        EXPECT_EQ(std::make_pair(decoded.width, decoded.height), c.size);
        // Comparing lengths first gives a readable failure before the whole-buffer comparison.
        EXPECT_EQ(cli.size(), window.size());
        EXPECT_TRUE(cli == window) << "the command line's file differs from the window's";
    }
    // The errors the fixture gathered over all cases must be empty.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
