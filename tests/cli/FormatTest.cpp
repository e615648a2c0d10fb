#include <sys/stat.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FormatReaders.h"
#include "JpegEdits.h"
#include "ThumbFixture.h"

// Thumbnails in WebP, AVIF and PNG made by the real program and read back by readers of their own (Pillow,
// avifdec), held against the JPEG thumbnail of the same options; JPEG's chroma; several sizes of one photograph.

namespace {

using Bytes = std::vector<std::uint8_t>;

// Smooth ramps of a different direction in each channel, so that a swapped channel, a turned or mirrored picture or
// a shifted row is tens of levels off, while lossy encoders of the same picture stay within a few levels. With
// fine, a grey checkerboard of single pixels in the middle ninth, which smoothing blends into an even grey and
// sampling leaves as a pattern.
fixtures::JpegRecipe Ramps(int width, int height, bool fine = false)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height);
    recipe.quality = 98;
    recipe.pixel = [width, height, fine](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(20 + 215 * x / (width - 1));
        rgb[1] = static_cast<std::uint8_t>(20 + 215 * y / (height - 1));
        rgb[2] = static_cast<std::uint8_t>(235 - 215 * (x + y) / (width + height - 2));
        if (fine && 3 * x >= width && 3 * x < 2 * width && 3 * y >= height && 3 * y < 2 * height)
            rgb[0] = rgb[1] = rgb[2] = (x + y) % 2 ? 40 : 210;
    };
    return recipe;
}

// The size rule as the manual states it: the longer side is the size, the shorter one keeps the proportion,
// rounded. The photographs' proportions never give an exact half.
std::pair<int, int> Sides(int width, int height, int size)
{
    if (width >= height)
        return {size, int(std::lround(double(height) * size / width))};
    return {int(std::lround(double(width) * size / height)), size};
}

struct FormatCase {
    const char* format;   // --format's word, and the extension of the default name
    const char* read;     // the format Pillow reads in the end: avifdec hands AVIF over as PNG
    double meanFromJpeg;  // the mean difference allowed from the JPEG thumbnail of the same options
};

const FormatCase kFormats[] = {{"webp", "WEBP", 4.0}, {"avif", "PNG", 4.0}, {"png", "PNG", 3.0}};

class Formats : public ThumbFixture {
protected:
    void SetUp() override
    {
        ThumbFixture::SetUp();
        ASSERT_TRUE(readers.isValid());
    }

    // The file as its format's reader reads it, in a folder of the readers' own.
    ReadPicture Read(const std::string& path) const
    {
        const std::string folder = readers.path().toStdString();
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".avif") == 0)
            return ReadAvif(folder, path);
        return ReadWithPillow(folder, path);
    }

    // The entries of a folder of the test's, relative to it.
    std::set<std::string> ListingOf(const std::string& folder) const
    {
        std::set<std::string> listed;
        for (const std::string& name : Listing())
            if (name.compare(0, folder.size() + 1, folder + "/") == 0 && name.size() > folder.size() + 1)
                listed.insert(name.substr(folder.size() + 1));
        return listed;
    }

    QTemporaryDir readers;
};

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Made {
    std::string z;  // what %z gives: the size as read, in decimal; empty for the one-size name
    int size;
};

struct OptionCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<Made> made;
    bool upright;  // -a: the sides as shown, exchanged by the photograph's orientation
};

// Each format through the whole program: the default names of one and several sizes, the sides by the size rule,
// turned by -a, the colours those of the JPEG thumbnail of the same options within what the encoders lose.
TEST_F(Formats, EachFormatKeepsTheSizeRuleNamesAndColoursOfTheJpegThumbnail)
{
    // Stored 480 x 320, shown a quarter turn (320 x 480).
    const std::string photo =
        File("p.jpg", edits::InsertAt(fixtures::MakeJpeg(Ramps(480, 320, true)), 2, edits::ExifOrientation(6)));
    const OptionCase cases[] = {
        {"one size", {}, {{"", 640}}, false},
        {"a list", {"-s", "200,0x40"}, {{"200", 200}, {"64", 64}}, false},
        {"-a --smooth, a list", {"-a", "--smooth", "-s", "200,100"}, {{"200", 200}, {"100", 100}}, true},
        {"--smooth, one size", {"--smooth", "-s", "$64"}, {{"", 100}}, false},
        {"-a, a list", {"-a", "-s", "100,$c8,50"}, {{"100", 100}, {"200", 200}, {"50", 50}}, true},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string index = std::to_string(&c - cases);
        const ThumbRun reference = Thumb(Joined({"-q", "-o", Path("jpeg/" + index)}, Joined(c.args, {photo})));
        ASSERT_EQ(reference.status, 0) << reference.err;
        for (const FormatCase& f : kFormats) {
            SCOPED_TRACE(f.format);
            const std::string out = std::string(f.format) + "/" + index;
            const ThumbRun run = Thumb(Joined({"-q", "-o", Path(out), "--format", f.format}, Joined(c.args, {photo})));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "");
            std::set<std::string> expected;
            for (const Made& made : c.made) {
                const std::string stem = made.z.empty() ? "p_thumb" : "p_thumb_" + made.z;
                const std::string name = stem + "." + f.format;
                expected.insert(name);
                const std::pair<int, int> sides = c.upright ? Sides(320, 480, made.size) : Sides(480, 320, made.size);
                const ReadPicture read = Read(Path(out + "/" + name));
                ASSERT_EQ(read.failure, "") << name;
                EXPECT_EQ(read.format, f.read);
                EXPECT_EQ(read.mode, "RGB");
                EXPECT_EQ(std::make_pair(read.width, read.height), sides) << name;
                const fixtures::Decoded jpeg =
                    fixtures::DecodeJpeg(fixtures::ReadFileBytes(Path("jpeg/" + index + "/" + stem + ".JPG")));
                ASSERT_EQ(std::make_pair(jpeg.width, jpeg.height), sides) << name;
                const PixelErrors errors = CompareRgb(read.rgb, jpeg.pixels);
                EXPECT_LE(errors.mean, f.meanFromJpeg) << name << ", largest difference " << errors.max;
            }
            // Nothing else, no temporary left behind.
            EXPECT_EQ(ListingOf(out), expected);
        }
    }
}

// --keep-profile puts an RGB photograph's profile whole into each format's own place for it, however the pixels
// are made; without it no profile is written.
TEST_F(Formats, KeepProfileCarriesTheProfileByteForByte)
{
    const Bytes profile = TestIccProfile();
    const std::string photo = File("p.jpg", edits::WithIccProfile(fixtures::MakeJpeg(Ramps(120, 80)), profile, 65519));
    for (const FormatCase& f : kFormats)
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"-a", "--smooth"}, {"-s", "60,30"}}) {
            for (const bool keep : {true, false}) {
                SCOPED_TRACE(std::string(f.format) + (keep ? " with" : " without") + " --keep-profile " +
                             std::to_string(options.size()) + " options");
                const std::string out = Path(std::string("out/") + f.format);
                std::vector<std::string> args = {"-q", "-o", out, "--format", f.format};
                if (keep)
                    args.push_back("--keep-profile");
                const ThumbRun run = Thumb(Joined(args, Joined(options, {photo})));
                EXPECT_EQ(run.status, 0) << run.err;
                const std::string name = options.size() == 2 && options[0] == "-s" ? "p_thumb_60." : "p_thumb.";
                const ReadPicture read = Read(out + "/" + name + f.format);
                ASSERT_EQ(read.failure, "");
                if (keep) {
                    ASSERT_TRUE(read.iccProfile.has_value());
                    EXPECT_TRUE(*read.iccProfile == profile) << read.iccProfile->size() << " bytes";
                } else {
                    EXPECT_FALSE(read.iccProfile.has_value());
                }
            }
        }
}

// One JSON line per thumbnail, the size as read under "size" when there are several; --update leaves each
// thumbnail alone on its own, telling the sides it reads back from the file.
TEST_F(Formats, JsonAndUpdateWorkPerThumbnail)
{
    const std::string photo = Photo("q.jpg", Ramps(480, 320));
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.format);
        const std::string out = Path(std::string("out/") + f.format);
        const std::string big = out + "/q_thumb_200." + f.format;
        const std::string small = out + "/q_thumb_64." + f.format;
        const auto line = [&](const std::string& thumbnail, const char* size, const char* status, int w, int h) {
            return "{\"source\":\"" + photo + "\",\"thumbnail\":\"" + thumbnail + "\"," +
                   (size ? std::string("\"size\":") + size + "," : "") + "\"status\":\"" + status +
                   "\",\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"warnings\":[]}";
        };
        const std::vector<std::string> args = {"-q",       "--json", "--update", "-o",      out,
                                               "--format", f.format, "-s",       "200,0x40"};
        const ThumbRun first = Thumb(Joined(args, {photo}));
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(Lines(first.out),
                  Lines(line(big, "200", "made", 200, 133) + "\n" + line(small, "64", "made", 64, 43) + "\n"));
        struct stat before {};
        ASSERT_EQ(stat(big.c_str(), &before), 0);

        const ThumbRun second = Thumb(Joined(args, {photo}));
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(Lines(second.out), Lines(line(big, "200", "up-to-date", 200, 133) + "\n" +
                                           line(small, "64", "up-to-date", 64, 43) + "\n"));
        struct stat after {};
        ASSERT_EQ(stat(big.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

        // Only the missing one is made again.
        ASSERT_EQ(std::remove(small.c_str()), 0);
        const ThumbRun third = Thumb(Joined(args, {photo}));
        EXPECT_EQ(third.status, 0) << third.err;
        EXPECT_EQ(Lines(third.out),
                  Lines(line(big, "200", "up-to-date", 200, 133) + "\n" + line(small, "64", "made", 64, 43) + "\n"));
        const ReadPicture remade = Read(small);
        ASSERT_EQ(remade.failure, "");
        EXPECT_EQ(std::make_pair(remade.width, remade.height), std::make_pair(64, 43));

        // One size has no "size" key, as before.
        const std::vector<std::string> one = {"-q", "--json", "--update", "-o", out, "--format", f.format, "-s", "90"};
        const std::string single = out + "/q_thumb." + f.format;
        EXPECT_EQ(Thumb(Joined(one, {photo})).out, line(single, nullptr, "made", 90, 60) + "\n");
        EXPECT_EQ(Thumb(Joined(one, {photo})).out, line(single, nullptr, "up-to-date", 90, 60) + "\n");
    }
}

// --quality reaches the lossy formats: a higher quality keeps more detail in more bytes, and 90 is the default.
TEST_F(Formats, QualityReachesWebpAndAvif)
{
    const std::string photo = Photo("d.jpg", DetailRecipe(240, 160));
    for (const char* format : {"webp", "avif"}) {
        SCOPED_TRACE(format);
        std::vector<std::size_t> sizes;
        for (const char* quality : {"20", "60", "90", "99"}) {
            const std::string out = Path(std::string("q") + quality);
            const ThumbRun run = Thumb({"-q", "-s", "240", "-o", out, "--format", format, "--quality", quality, photo});
            EXPECT_EQ(run.status, 0) << run.err;
            sizes.push_back(fixtures::ReadFileBytes(out + "/d_thumb." + format).size());
        }
        for (std::size_t i = 1; i < sizes.size(); ++i)
            EXPECT_LT(sizes[i - 1], sizes[i]) << "quality step " << i;
        const ThumbRun byDefault = Thumb({"-q", "-s", "240", "-o", Path("default"), "--format", format, photo});
        EXPECT_EQ(byDefault.status, 0) << byDefault.err;
        EXPECT_EQ(fixtures::ReadFileBytes(Path(std::string("default/d_thumb.") + format)),
                  fixtures::ReadFileBytes(Path(std::string("q90/d_thumb.") + format)));
    }
}

// A thumbnail WebP cannot hold is a failure line of its own: nothing of it is left, and the photograph's other
// sizes are made.
TEST_F(Formats, AThumbnailTooLargeForWebpFailsAloneAndLeavesNothing)
{
    // 400 x 4: long thumbnails of few pixels.
    const std::string photo = Photo("long.jpg", Ramps(400, 4));
    struct LimitCase {
        const char* sizes;
        std::vector<std::string> made;
        std::string failure;  // "" when every size is made
    };
    const LimitCase cases[] = {
        {"16383", {"long_thumb.webp"}, ""},
        {"16384", {}, "A thumbnail of 16384 x 164 pixels is too large for WebP, at most 16383 pixels a side."},
        {"20000,100",
         {"long_thumb_100.webp"},
         "A thumbnail of 20000 x 200 pixels is too large for WebP, at most 16383 pixels a side."},
        {"100,20000",
         {"long_thumb_100.webp"},
         "A thumbnail of 20000 x 200 pixels is too large for WebP, at most 16383 pixels a side."},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.sizes);
        const std::string out = "out/" + std::to_string(&c - cases);
        const ThumbRun run = Thumb({"-q", "-o", Path(out), "--format", "webp", "-s", c.sizes, photo});
        EXPECT_EQ(run.status, c.failure.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.failure.empty() ? "" : photo + ": " + c.failure + "\n");
        EXPECT_EQ(ListingOf(out), std::set<std::string>(c.made.begin(), c.made.end()));
    }
    EXPECT_EQ(Read(Path("out/0/long_thumb.webp")).width, 16383);
    const ReadPicture small = Read(Path("out/2/long_thumb_100.webp"));
    ASSERT_EQ(small.failure, "");
    EXPECT_EQ(std::make_pair(small.width, small.height), std::make_pair(100, 1));
    // Without -q the summary counts the one made and the one failed.
    const ThumbRun counted = Thumb({"-o", Path("out/5"), "--format", "webp", "-s", "20000,100", photo});
    EXPECT_EQ(counted.status, 1);
    const std::string line = photo +
                             ": A thumbnail of 20000 x 200 pixels is too large for WebP, at most 16383 "
                             "pixels a side.\n";
    ASSERT_EQ(counted.err.compare(0, line.size(), line), 0) << counted.err;
    EXPECT_TRUE(IsSummary(counted.err.substr(line.size()), "Made 1 thumbnail, 1 failed, in ")) << counted.err;
}

// The sampling factors of each component in the JPEG's frame header, as "HxV" texts.
std::vector<std::string> SamplingOf(const Bytes& jpeg)
{
    const edits::Marker frame = edits::FindFrame(jpeg);
    std::vector<std::string> factors;
    for (int i = 0; i < jpeg[frame.offset + edits::kFrameComponents]; ++i) {
        const std::uint8_t f = jpeg[frame.offset + edits::kFrameFirstComponent + 3 * std::size_t(i) + 1];
        factors.push_back(std::to_string(f >> 4) + "x" + std::to_string(f & 15));
    }
    return factors;
}

// --subsampling 444 samples every component at full size; 420, the default, halves the colour both ways.
TEST_F(Formats, SubsamplingSetsTheJpegSamplingFactors)
{
    const std::string photo = Photo("c.jpg", Ramps(480, 320));
    const std::vector<std::string> halved = {"2x2", "1x1", "1x1"};
    const std::vector<std::string> full = {"1x1", "1x1", "1x1"};
    struct ChromaCase {
        std::vector<std::string> args;
        std::vector<std::string> factors;
    };
    const ChromaCase cases[] = {
        {{}, halved},
        {{"--subsampling", "420"}, halved},
        {{"--subsampling=444"}, full},
        {{"--subsampling", "444", "--format", "jpeg", "-a", "--smooth", "--quality", "95"}, full},
        {{"--subsampling", "444", "-s", "200,64"}, full},
    };
    for (const ChromaCase& c : cases) {
        const std::string index = std::to_string(&c - cases);
        SCOPED_TRACE(index);
        const ThumbRun run = Thumb(Joined({"-q", "-o", Path(index)}, Joined(c.args, {photo})));
        EXPECT_EQ(run.status, 0) << run.err;
        const bool several = c.args.size() == 4 && c.args[2] == "-s";
        const std::string name = several ? "c_thumb_64.JPG" : "c_thumb.JPG";
        const Bytes thumbnail = fixtures::ReadFileBytes(Path(index + "/" + name));
        EXPECT_EQ(SamplingOf(thumbnail), c.factors);
        // The colours are the photograph's either way.
        const fixtures::Decoded decoded = fixtures::DecodeJpeg(thumbnail);
        EXPECT_EQ(std::make_pair(decoded.width, decoded.height), several ? Sides(480, 320, 64) : Sides(480, 320, 640));
    }
    // 420 said aloud is the default's file byte for byte.
    EXPECT_EQ(fixtures::ReadFileBytes(Path("1/c_thumb.JPG")), fixtures::ReadFileBytes(Path("0/c_thumb.JPG")));
    const PixelErrors errors = CompareRgb(fixtures::DecodeJpeg(fixtures::ReadFileBytes(Path("2/c_thumb.JPG"))).pixels,
                                          fixtures::DecodeJpeg(fixtures::ReadFileBytes(Path("0/c_thumb.JPG"))).pixels);
    EXPECT_LE(errors.mean, 2.0) << "largest difference " << errors.max;
}

// libavif is loaded only when a thumbnail is written as AVIF: the program starts without it (here hidden by an empty
// file bound over it in a mount namespace of the run's own), other formats are made, and an AVIF thumbnail fails
// alone with the reason.
TEST_F(Formats, WithoutLibavifOnlyTheAvifThumbnailsFail)
{
    const std::string library = "/usr/lib/x86_64-linux-gnu/libavif.so.15";
    struct stat status {};
    if (geteuid() != 0 || stat(library.c_str(), &status) != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "hiding libavif needs root, a mount namespace (unshare -m) and " << library;
    const std::string photo = Photo("h.jpg", Ramps(120, 80));
    const std::string err = Path("err.txt");
    const auto run = [&](const std::string& options) {
        const std::string command = "unshare -m sh -c 'mount --bind /dev/null \"$0\" && exec \"$@\"' '" + library +
                                    "' '" + ThumbExecutable() + "' -q " + options + " '" + photo + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        const Bytes said = fixtures::ReadFileBytes(err);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(said.begin(), said.end()));
    };
    const auto [webpStatus, webpErr] = run("--format webp -s 60");
    EXPECT_EQ(webpStatus, 0) << webpErr;
    EXPECT_TRUE(std::ifstream(Path("h_thumb.webp")).good());
    const auto [avifStatus, avifErr] = run("--format avif -s 60");
    EXPECT_EQ(avifStatus, 1);
    EXPECT_EQ(avifErr.rfind(photo + ": AVIF error. libavif.so.15 cannot be loaded: ", 0), 0u) << avifErr;
    EXPECT_FALSE(std::ifstream(Path("h_thumb.avif")).good());
}

}  // namespace
