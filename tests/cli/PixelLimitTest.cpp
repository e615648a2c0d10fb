#include <cstdint>
#include <cstdio>

#include "JpegEdits.h"
#include "ThumbFixture.h"

namespace {

class PixelLimit : public ThumbFixture {};

struct LimitCase {
    const char* name;
    std::vector<std::string> options;
    int width;  // as the file's header declares it
    int height;
    bool grey;
    std::uint64_t refusedAbove;  // the limit the picture is over; 0 when the thumbnail is made
};

// A picture of more pixels than the limit, by its header, fails at once with one line that says so; the limit is
// 16383 x 16383 unless the command line sets another, and 0 sets none.
TEST_F(PixelLimit, PicturesOverTheLimitFailWithOneLine)
{
    const std::uint64_t defaultLimit = 16383ull * 16383ull;
    const LimitCase cases[] = {
        {"24065 x 65500 declared by a small file", {}, 24065, 65500, false, defaultLimit},
        {"65500 x 65500 grey declared by a small file", {}, 65500, 65500, true, defaultLimit},
        {"16384 x 16383, one row over", {}, 16384, 16383, true, defaultLimit},
        {"one pixel over a limit given", {"--max-pixels=1199"}, 40, 30, false, 1199},
        {"exactly at a limit given", {"--max-pixels", "1200"}, 40, 30, false, 0},
        {"no limit", {"--max-pixels=0"}, 40, 30, false, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto colour = c.grey ? fixtures::Colour::Grey : fixtures::Colour::YCbCr;
        const std::vector<std::uint8_t> small = fixtures::MakeJpeg(fixtures::Recipe(40, 30, colour));
        const std::string photo = File("photo.jpg", edits::WithDeclaredSize(small, c.width, c.height));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", photo});
        const ThumbRun run = Thumb(args);
        if (c.refusedAbove == 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(SizeOf(Path("photo_thumb.JPG")), std::make_pair(640, 480));
        } else {
            const std::uint64_t pixels = std::uint64_t(c.width) * std::uint64_t(c.height);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, photo + ": The picture has " + std::to_string(pixels) +
                                   " pixels, more than the limit of " + std::to_string(c.refusedAbove) +
                                   " set by --max-pixels.\n");
            EXPECT_EQ(Listing(), std::set<std::string>{"photo.jpg"});
        }
        std::remove(Path("photo_thumb.JPG").c_str());
    }
}

}  // namespace
