#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "FormatReaders.h"
#include "JpegEdits.h"
#include "PreviewFixtures.h"
#include "ThumbFixture.h"

// The desktop's thumbnailer mode through the real program, as a file manager runs it: the PNG it writes read back
// by Pillow and held against the same photograph made with -a --smooth, the size rule worked out here.

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

class Thumbnailer : public ThumbFixture {
protected:
    // Pillow's reading, with its scratch files in a folder of their own.
    ReadPicture Read(const std::string& name) { return ReadWithPillow(scratch.path().toStdString(), Path(name)); }

    QTemporaryDir scratch;
};

struct SizeCase {
    const char* name;
    int width;
    int height;
    int orientation;  // 0: no EXIF segment
    fixtures::Coding coding;
    int size;
    int expectedWidth;  // worked by hand: the longer side as shown is size, never more than the photograph's
    int expectedHeight;
};

// Sizes are those file managers ask for (128, 256, 512, 1024) and the photograph's own.
const SizeCase kSizes[] = {
    {"landscape", 600, 400, 0, fixtures::Coding::Baseline, 256, 256, 171},
    {"portrait", 400, 600, 0, fixtures::Coding::Baseline, 128, 85, 128},
    {"turned by EXIF", 600, 400, 6, fixtures::Coding::Baseline, 256, 171, 256},
    {"mirrored and turned", 600, 400, 7, fixtures::Coding::Baseline, 128, 85, 128},
    {"progressive", 1200, 800, 0, fixtures::Coding::Progressive, 128, 128, 85},
    {"smaller than asked: its own size", 300, 200, 0, fixtures::Coding::Baseline, 512, 300, 200},
    {"smaller and turned: its own size", 300, 200, 8, fixtures::Coding::Baseline, 1024, 200, 300},
    {"exactly the size", 256, 100, 0, fixtures::Coding::Baseline, 256, 256, 100},
};

TEST_F(Thumbnailer, WritesTheUprightBlendedPngThatSmoothMakes)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        fixtures::JpegRecipe recipe = DetailRecipe(c.width, c.height);
        recipe.coding = c.coding;
        Bytes photo = fixtures::MakeJpeg(recipe);
        if (c.orientation != 0)
            photo = edits::InsertAt(photo, 2, edits::ExifOrientation(c.orientation));
        const std::string source = File("photo.jpg", photo);
        const std::string output = Path("out.png");
        const ThumbRun run = Thumb({"--thumbnailer", std::to_string(c.size), source, output});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const ReadPicture made = Read("out.png");
        ASSERT_EQ(made.failure, "");
        EXPECT_EQ(made.format, "PNG");
        EXPECT_EQ(made.mode, "RGB");
        EXPECT_EQ(made.width, c.expectedWidth);
        EXPECT_EQ(made.height, c.expectedHeight);

        // The same pixels as the command line's smooth, upright, never enlarged PNG of that size.
        const ThumbRun smooth = Thumb({"-a", "--smooth", "--no-enlarge", "--format", "png", "-q", "-s",
                                       std::to_string(c.size), "--name", "smooth.png", source});
        ASSERT_EQ(smooth.status, 0) << smooth.err;
        const ReadPicture expected = Read("smooth.png");
        ASSERT_EQ(expected.failure, "");
        EXPECT_TRUE(made.rgb == expected.rgb);
        // Written at zlib's fastest level, which --format png alone leaves at libpng's default.
        EXPECT_EQ(PngZlibLevel(ReadBytes(output)), 0);
        EXPECT_EQ(PngZlibLevel(ReadBytes(Path("smooth.png"))), 2);
        ASSERT_EQ(::unlink(Path("smooth.png").c_str()), 0);
        ASSERT_EQ(::unlink(output.c_str()), 0);
    }
}

// A camera's preview is decoded instead of the photograph when it is at least the thumbnail's size: the photograph is
// red, its Multi-Picture preview blue, its EXIF thumbnail green, so the thumbnail's colour tells which was decoded.
TEST_F(Thumbnailer, TakesTheCamerasPreviewWhenItIsLargeEnough)
{
    constexpr std::uint8_t kRed[3] = {220, 30, 30};
    constexpr std::uint8_t kBlue[3] = {30, 30, 220};
    constexpr std::uint8_t kGreen[3] = {30, 200, 30};
    previews::ExifThumbnail exif;
    exif.orientation = 6;
    exif.thumbnail = previews::FlatJpeg(240, 160, kGreen);
    const Bytes photograph =
        previews::AfterSoi(previews::WithMultiPicture(previews::FlatJpeg(2400, 1600, kRed),
                                                      {{0x010002, previews::FlatJpeg(960, 640, kBlue)}}),
                           previews::ExifSegment(exif));
    const std::string source = File("camera.jpg", photograph);
    struct Case {
        int size;
        const std::uint8_t* colour;
        const char* decoded;
    };
    for (const Case& c : {Case{128, kGreen, "the EXIF thumbnail"}, Case{240, kGreen, "the EXIF thumbnail"},
                          Case{256, kBlue, "the Multi-Picture preview"}, Case{960, kBlue, "the Multi-Picture preview"},
                          Case{961, kRed, "the photograph"}}) {
        SCOPED_TRACE(c.decoded);
        SCOPED_TRACE(c.size);
        const ThumbRun run = Thumb({"--thumbnailer", std::to_string(c.size), source, Path("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        const ReadPicture made = Read("out.png");
        ASSERT_EQ(made.failure, "");
        // Turned by the photograph's orientation, whichever picture was decoded.
        EXPECT_EQ(made.width, int(std::lround(c.size * 1600.0 / 2400)));
        EXPECT_EQ(made.height, c.size);
        const std::size_t middle = (std::size_t(made.height / 2) * made.width + made.width / 2) * 3;
        ASSERT_LT(middle + 2, made.rgb.size());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(made.rgb[middle + k], c.colour[k], 6) << k;
    }
}

// Each failure: exit status 1, one line that names the photograph and says why, no output file, and an earlier
// file at the output's name kept as it was.
TEST_F(Thumbnailer, FailsWithOneLineAndLeavesNoFile)
{
    const std::string good = Photo("good.jpg", fixtures::Recipe(600, 400));
    Bytes damaged = fixtures::MakeJpeg(fixtures::Recipe(600, 400));
    damaged.resize(20);
    const std::string cut = File("cut.jpg", damaged);
    const std::string text = File("notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    Folder("taken.png");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string output;
        std::string lineStart;
        std::string why;
    };
    const std::string missing = Path("missing.jpg");
    const std::vector<Case> cases = {
        {"missing photograph", {missing}, Path("a.png"), missing + ": ", "No such file or directory"},
        {"not a JPEG", {text}, Path("b.png"), text + ": ", "JPEG error #"},
        {"header cut short", {cut}, Path("c.png"), cut + ": ", "JPEG error #"},
        {"output name taken by a folder", {good}, Path("taken.png"), good + ": ", "Is a directory"},
        {"output is the photograph", {good}, good, good + ": ", "It is the photograph itself"},
        {"more pixels than allowed",
         {good, "--max-pixels", "239999"},
         Path("d.png"),
         good + ": ",
         "more than the limit of 239999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.output == good ? ReadBytes(good) : Bytes();
        std::vector<std::string> args = {"--thumbnailer", "128", c.args[0], c.output};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(c.lineStart, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        if (c.output == good) {
            EXPECT_TRUE(ReadBytes(good) == before);
        }
    }
    // Nothing but the photographs and the folder: no output, no temporary file left behind.
    EXPECT_EQ(Listing(), (std::set<std::string>{"good.jpg", "cut.jpg", "notes.jpg", "taken.png/"}));
}

TEST_F(Thumbnailer, ExactlyAtThePixelLimitIsMade)
{
    const std::string good = Photo("good.jpg", fixtures::Recipe(600, 400));
    const ThumbRun run = Thumb({"--max-pixels", "240000", "--thumbnailer", "128", good, Path("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(Path("out.png")));
}

TEST_F(Thumbnailer, ReplacesAnEarlierOutputWhole)
{
    const std::string good = Photo("good.jpg", fixtures::Recipe(600, 400));
    const std::string output = File("out.png", Bytes(100000, 'x'));
    const ThumbRun run = Thumb({"--thumbnailer", "128", good, output});
    ASSERT_EQ(run.status, 0) << run.err;
    const ReadPicture made = Read("out.png");
    EXPECT_EQ(made.failure, "");
    EXPECT_EQ(made.width, 128);
    EXPECT_LT(ReadBytes(output).size(), 100000u);
}

TEST_F(Thumbnailer, WrongCommandLinesAreUsageErrors)
{
    const std::string good = Photo("good.jpg", fixtures::Recipe(60, 40));
    const std::string out = Path("out.png");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--thumbnailer", "0", good, out}, "'0' is not a thumbnail size from 1 to 4096"},
        {{"--thumbnailer", "4097", good, out}, "'4097' is not a thumbnail size from 1 to 4096"},
        {{"--thumbnailer", "12a", good, out}, "'12a' is not a thumbnail size from 1 to 4096"},
        {{"--thumbnailer", "128", good}, "--thumbnailer takes a SIZE and two names"},
        {{"--thumbnailer", "128", good, out, out}, "--thumbnailer takes a SIZE and two names"},
        {{"--thumbnailer", "128", "-s", "64", good, out}, "--thumbnailer takes no option but --max-pixels, not '-s'"},
        {{"--format=webp", "--thumbnailer", "128", good, out},
         "--thumbnailer takes no option but --max-pixels, not '--format'"},
        {{"--thumbnailer", "128", "--files-from", "-", good, out},
         "--thumbnailer takes no option but --max-pixels, not '--files-from'"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args[1]);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("tolvaner-thumb: " + error, 0), 0u) << run.err;
        EXPECT_FALSE(Exists(out));
    }
}

}  // namespace
