#include <QImage>
#include <QRgb>

#include "JpegEdits.h"
#include "ThumbFixture.h"
#include "codec/ImageSides.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Crop : public ThumbFixture {};

std::pair<int, int> SidesOf(const Bytes& file)
{
    const std::optional<TImageSides> sides = ImageSides(file.data(), file.size());
    return sides ? std::pair<int, int>{sides->width, sides->height} : std::pair<int, int>{0, 0};
}

void ExpectNear(QRgb got, QRgb want)
{
    EXPECT_NEAR(qRed(got), qRed(want), 16);
    EXPECT_NEAR(qGreen(got), qGreen(want), 16);
    EXPECT_NEAR(qBlue(got), qBlue(want), 16);
}

QRgb PixelOf(const fixtures::Decoded& d, int x, int y)
{
    const std::uint8_t* p = &d.pixels[(std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * 3];
    return qRgb(p[0], p[1], p[2]);
}

// A list of a box and a plain size: %z and --json's "size" say "128x128" (a string) and 640 (a number).
TEST_F(Crop, BoxesAreNamedAndToldByTheirText)
{
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(800, 600));
    const ThumbRun run = Thumb({"-q", "--json", "-s", "128x128,640,300x100", photo});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string head = "{\"source\":\"" + photo + "\",\"thumbnail\":\"" + Path("photo_thumb_");
    EXPECT_EQ(run.out,
              head + "128x128.JPG\",\"size\":\"128x128\",\"status\":\"made\",\"width\":128,\"height\":96," +
                  "\"warnings\":[]}\n" + head +
                  "640.JPG\",\"size\":640,\"status\":\"made\",\"width\":640,\"height\":480,\"warnings\":[]}\n" + head +
                  "300x100.JPG\",\"size\":\"300x100\",\"status\":\"made\",\"width\":133,\"height\":100," +
                  "\"warnings\":[]}\n");
    EXPECT_EQ(SizeOf(Path("photo_thumb_128x128.JPG")), (std::pair<int, int>{128, 96}));
    EXPECT_EQ(SizeOf(Path("photo_thumb_300x100.JPG")), (std::pair<int, int>{133, 100}));
    // A square box is the plain size's thumbnail, byte for byte.
    const ThumbRun square = Thumb({"-q", "-s", "640x640", "--name", "%s-%z.jpg", photo});
    EXPECT_EQ(square.status, 0) << square.err;
    EXPECT_TRUE(fixtures::ReadFileBytes(Path("photo-640x640.jpg")) ==
                fixtures::ReadFileBytes(Path("photo_thumb_640.JPG")));
}

// A photograph stored a quarter turn anticlockwise (orientation 6), 160 x 96 as stored, 96 x 160 as shown, the stored
// bottom left (blue) shown at the top left, the top left (red) at the top right, the bottom right (white) at the
// bottom left, the top right (green) at the bottom right. With -a the box applies to the sides as shown.
TEST_F(Crop, WithAutoOrientTheBoxAppliesToThePictureAsShown)
{
    const Bytes stored = fixtures::MakeJpeg(QuadrantsRecipe(160, 96));
    const std::string turned = File("turned.jpg", edits::InsertAt(stored, 2, edits::ExifOrientation(6)));
    struct Case {
        std::vector<std::string> args;
        std::pair<int, int> sides;
    };
    const Case cases[] = {
        {{"-s", "60x50"}, {60, 36}},                  // stored 160 x 96 fitted
        {{"-a", "-s", "60x50"}, {30, 50}},            // shown 96 x 160 fitted
        {{"-a", "-s", "60x40", "--crop"}, {60, 40}},  // shown covers at 60 x 100, rows 30 to 70 kept
        {{"-a", "-s", "60x40", "--crop", "--smooth"}, {60, 40}},
        {{"-a", "-s", "60x40", "--crop=attention"}, {60, 40}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(turned);
        std::string described;
        for (const std::string& arg : args)
            described += arg + " ";
        SCOPED_TRACE(described);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const fixtures::Decoded thumb = fixtures::DecodeJpeg(fixtures::ReadFileBytes(Path("turned_thumb.JPG")));
        ASSERT_EQ((std::pair<int, int>{thumb.width, thumb.height}), c.sides);
        if (c.sides != std::pair<int, int>{60, 40} || c.args.back() == "--crop=attention")
            continue;
        // The kept band straddles the shown middle: blue and red above it, white and green below.
        ExpectNear(PixelOf(thumb, 15, 5), qRgb(30, 40, 220));
        ExpectNear(PixelOf(thumb, 45, 5), qRgb(220, 30, 30));
        ExpectNear(PixelOf(thumb, 15, 34), qRgb(240, 240, 240));
        ExpectNear(PixelOf(thumb, 45, 34), qRgb(30, 200, 40));
    }
}

// Crops go into every format, at the box's sides; PNG, being lossless, shows the centre crop's colours exactly where
// the quadrants meet: a 300 x 100 box of a 160 x 96 picture keeps its middle band.
TEST_F(Crop, EveryFormatTakesACrop)
{
    const std::string photo = Photo("photo.jpg", QuadrantsRecipe(160, 96));
    for (const char* format : {"jpeg", "png", "webp", "avif"}) {
        SCOPED_TRACE(format);
        const ThumbRun run =
            Thumb({"-q", "--format", format, "--crop", "-s", "300x100,64", "--name", "%s-%z.out", photo});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SidesOf(fixtures::ReadFileBytes(Path("photo-300x100.out"))), (std::pair<int, int>{300, 100}));
        EXPECT_EQ(SidesOf(fixtures::ReadFileBytes(Path("photo-64.out"))), (std::pair<int, int>{64, 64}));
    }
    // As PNG: covered at 300 x 180, rows 40 to 140 kept, the middle at row 50 (rows 30 and 70 are well away from
    // the chroma that libjpeg blends across it).
    const ThumbRun png = Thumb({"-q", "--format", "png", "--crop", "-s", "300x100", "--name", "%s.png", photo});
    EXPECT_EQ(png.status, 0) << png.err;
    const Bytes bytes = fixtures::ReadFileBytes(Path("photo.png"));
    const QImage image = QImage::fromData(bytes.data(), int(bytes.size()), "PNG");
    ASSERT_EQ(image.size(), QSize(300, 100));
    ExpectNear(image.pixel(10, 2), qRgb(220, 30, 30));
    ExpectNear(image.pixel(290, 2), qRgb(30, 200, 40));
    ExpectNear(image.pixel(10, 97), qRgb(30, 40, 220));
    ExpectNear(image.pixel(290, 97), qRgb(240, 240, 240));
    ExpectNear(image.pixel(10, 30), qRgb(220, 30, 30));
    ExpectNear(image.pixel(10, 70), qRgb(30, 40, 220));
}

}  // namespace
