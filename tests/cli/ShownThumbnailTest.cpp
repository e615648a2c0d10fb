#include <QRgb>

#include "JpegEdits.h"
#include "ThumbFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

class Shown : public ThumbFixture {
protected:
    Bytes ThumbOf(const std::string& name) { return fixtures::ReadFileBytes(Path(name + "_thumb.JPG")); }
};

QRgb PixelOf(const fixtures::Decoded& d, int x, int y)
{
    const std::uint8_t* p = &d.pixels[(std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * 3];
    return qRgb(p[0], p[1], p[2]);
}

void ExpectNear(QRgb got, QRgb want)
{
    EXPECT_NEAR(qRed(got), qRed(want), 12);
    EXPECT_NEAR(qGreen(got), qGreen(want), 12);
    EXPECT_NEAR(qBlue(got), qBlue(want), 12);
}

// A photograph stored a quarter turn anticlockwise (orientation 6), 160 x 96 as stored: with -a --smooth the
// thumbnail is upright, 96 x 160 as shown, 60 x 100 at size 100; the stored bottom left (blue) is shown at the
// top left, the stored top left (red) at the top right. Progression follows the source, as without options.
TEST_F(Shown, AutoOrientAndSmoothTogether)
{
    for (const Coding coding : {Coding::Baseline, Coding::Progressive}) {
        SCOPED_TRACE(coding == Coding::Baseline ? "baseline" : "progressive");
        const Bytes stored = fixtures::MakeJpeg(QuadrantsRecipe(160, 96, coding));
        File("turned.jpg", edits::InsertAt(stored, 2, edits::ExifOrientation(6)));
        const ThumbRun run = Thumb({"-q", "-a", "--smooth", "-s", "100", Path("turned.jpg")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Bytes thumb = ThumbOf("turned");
        const fixtures::Decoded shown = fixtures::DecodeJpeg(thumb);
        ASSERT_EQ(shown.width, 60);
        ASSERT_EQ(shown.height, 100);
        ExpectNear(PixelOf(shown, 15, 25), qRgb(30, 40, 220));    // stored bottom left
        ExpectNear(PixelOf(shown, 45, 25), qRgb(220, 30, 30));    // stored top left
        ExpectNear(PixelOf(shown, 15, 75), qRgb(240, 240, 240));  // stored bottom right
        ExpectNear(PixelOf(shown, 45, 75), qRgb(30, 200, 40));    // stored top right
        EXPECT_EQ(edits::FindFrame(thumb).code, coding == Coding::Baseline ? 0xC0 : 0xC2);
        // No EXIF segment is carried over.
        for (const fixtures::Segment& segment : fixtures::ReadSegments(thumb))
            EXPECT_NE(segment.marker, 0xE1);
    }
}

// Without an orientation to apply, -a changes nothing: the bytes are those made without it (themselves the
// window's, which the window-bytes test shows).
TEST_F(Shown, AutoOrientOfAnUprightPhotographKeepsTheBytes)
{
    const Bytes plain = fixtures::MakeJpeg(fixtures::Recipe(300, 200));
    File("plain.jpg", plain);
    File("one.jpg", edits::InsertAt(plain, 2, edits::ExifOrientation(1)));
    File("nine.jpg", edits::InsertAt(plain, 2, edits::ExifOrientation(9)));
    ASSERT_EQ(Thumb({"-q", "-s", "120", Path("plain.jpg")}).status, 0);
    const Bytes without = ThumbOf("plain");
    ASSERT_FALSE(without.empty());
    ASSERT_EQ(Thumb({"-q", "-a", "-s", "120", Path("plain.jpg"), Path("one.jpg"), Path("nine.jpg")}).status, 0);
    EXPECT_TRUE(ThumbOf("plain") == without);
    EXPECT_TRUE(ThumbOf("one") == without);
    EXPECT_TRUE(ThumbOf("nine") == without);
}

// Smoothing blends: a one-pixel checkerboard becomes flat grey, where the window's thumbnail keeps black and
// white pixels.
TEST_F(Shown, SmoothFlattensAFinePattern)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(640, 480, Colour::Grey);
    recipe.quality = 100;
    recipe.pixel = [](int x, int y, std::uint8_t* s) { s[0] = (x + y) % 2 ? 255 : 0; };
    Photo("checks.jpg", recipe);
    ASSERT_EQ(Thumb({"-q", "--smooth", "-s", "200", Path("checks.jpg")}).status, 0);
    const fixtures::Decoded smooth = fixtures::DecodeJpeg(ThumbOf("checks"));
    ASSERT_EQ(smooth.width, 200);
    ASSERT_EQ(smooth.height, 150);
    for (std::size_t i = 0; i < smooth.pixels.size(); ++i)
        ASSERT_NEAR(smooth.pixels[i], 128, 8) << "at sample " << i;
}

// The faults read as without the options: the same line, the same status, no file. (Arithmetic coding, which only
// --smooth makes, is in DecodeRefusalsTest.)
TEST_F(Shown, FailuresAreTheSameLines)
{
    const Bytes baseline = fixtures::MakeJpeg(fixtures::Recipe(64, 48));
    const Bytes progressive = fixtures::MakeJpeg(fixtures::Recipe(64, 48, Colour::YCbCr, Coding::Progressive));
    const std::vector<std::string> files = {
        File("png.jpg", edits::PngSignature()),
        File("cut.jpg", edits::CutBefore(baseline, edits::FindFrame(baseline))),
        File("scans.jpg", edits::WithRepeatedScan(progressive, 1001)),
        File("two.jpg", edits::MakeComponentsJpeg(2, 32, 32)),
        File("empty.jpg", {}),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ThumbRun plain = Thumb({"-q", file});
        EXPECT_EQ(plain.status, 1);
        EXPECT_NE(plain.err, "");
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{"-a"}, {"--smooth"}, {"-a", "--smooth"}}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-q", file});
            const ThumbRun run = Thumb(args);
            EXPECT_EQ(run.status, plain.status);
            EXPECT_EQ(run.err, plain.err);
        }
    }
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find("_thumb"), std::string::npos) << name;
    // A size that leaves no pixels fails as without the options too.
    Photo("wide.jpg", fixtures::Recipe(6400, 10));
    const ThumbRun plain = Thumb({"-q", "-s", "100", Path("wide.jpg")});
    const ThumbRun smooth = Thumb({"-q", "-a", "--smooth", "-s", "100", Path("wide.jpg")});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(smooth.status, 1);
    EXPECT_EQ(smooth.err, plain.err);
}

}  // namespace
