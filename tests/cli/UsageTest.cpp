#include "ThumbFixture.h"
#include "base/Version.h"

namespace {

const char kTry[] = "Try 'tolvaner-thumb --help' for more information.\n";

class Usage : public ThumbFixture {};

struct UsageCase {
    std::vector<std::string> args;  // "PHOTO" stands for a good photograph's path, "EMPTY" for an empty folder
    const char* error;
};

// Every refused command line: exit status 2, one line saying what is wrong and the hint, nothing on standard
// output, no file made.
TEST_F(Usage, RefusedCommandLinesExitWithTwoAndSayWhy)
{
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(80, 60));
    Folder("empty");
    File("others/notes.txt", {'x'});
    File("others/photo_thumb.JPG", fixtures::MakeJpeg(fixtures::Recipe(8, 6)));
    const UsageCase cases[] = {
        {{}, "no FILE or FOLDER given"},
        {{"-q", "-j", "2"}, "no FILE or FOLDER given"},
        {{"--frobnicate", "PHOTO"}, "unrecognized option '--frobnicate'"},
        {{"--size-of=3", "PHOTO"}, "unrecognized option '--size-of=3'"},
        {{"-x", "PHOTO"}, "invalid option -- 'x'"},
        {{"PHOTO", "-s"}, "option requires an argument -- 's'"},
        {{"PHOTO", "--size"}, "option '--size' requires an argument"},
        {{"PHOTO", "--files-from"}, "option '--files-from' requires an argument"},
        {{"--quiet=yes", "PHOTO"}, "option '--quiet' doesn't allow an argument"},
        {{"-s", "abc", "PHOTO"}, "'abc' is not a valid integer value."},
        {{"--size=64O", "PHOTO"}, "'64O' is not a valid integer value."},
        {{"--size=", "PHOTO"}, "'' is not a valid integer value."},
        {{"-s", "4294967296", "PHOTO"}, "'4294967296' is not a valid integer value."},
        {{"-sabc", "PHOTO"}, "'abc' is not a valid integer value."},
        {{"-j", "0", "PHOTO"}, "'0' is not a number of jobs from 1 to 1024"},
        {{"--jobs=two", "PHOTO"}, "'two' is not a number of jobs from 1 to 1024"},
        {{"-j", "1025", "PHOTO"}, "'1025' is not a number of jobs from 1 to 1024"},
        {{"--quality", "0", "PHOTO"}, "'0' is not a quality from 1 to 100"},
        {{"--quality=101", "PHOTO"}, "'101' is not a quality from 1 to 100"},
        {{"--quality=-5", "PHOTO"}, "'-5' is not a quality from 1 to 100"},
        {{"--quality=9x", "PHOTO"}, "'9x' is not a quality from 1 to 100"},
        {{"--quality=", "PHOTO"}, "'' is not a quality from 1 to 100"},
        {{"--name=", "PHOTO"}, "the name pattern is empty"},
        {{"--name", "thumbs/%s.jpg", "PHOTO"}, "the name pattern 'thumbs/%s.jpg' holds a '/'"},
        {{"--name", "%s-%d.jpg", "PHOTO"}, "the name pattern '%s-%d.jpg' holds a '%' that is not %s, %z or %%"},
        {{"--name", "%s%", "PHOTO"}, "the name pattern '%s%' holds a '%' that is not %s, %z or %%"},
        {{"-o", "", "PHOTO"}, "the output folder is empty"},
        {{"PHOTO", "--output-dir"}, "option '--output-dir' requires an argument"},
        {{"--json", "--update", "--no-enlarge", "--keep-profile"}, "no FILE or FOLDER given"},
        {{"--shard", "1/1", "PHOTO"}, "'1/1' is not a shard K/N with 0 <= K < N"},
        {{"--shard=0/0", "PHOTO"}, "'0/0' is not a shard K/N with 0 <= K < N"},
        {{"--shard=3/2", "PHOTO"}, "'3/2' is not a shard K/N with 0 <= K < N"},
        {{"--shard=-1/2", "PHOTO"}, "'-1/2' is not a shard K/N with 0 <= K < N"},
        {{"--shard=1", "PHOTO"}, "'1' is not a shard K/N with 0 <= K < N"},
        {{"--shard=1/2/3", "PHOTO"}, "'1/2/3' is not a shard K/N with 0 <= K < N"},
        {{"--shard= 0/2", "PHOTO"}, "' 0/2' is not a shard K/N with 0 <= K < N"},
        {{"--shard=0/2x", "PHOTO"}, "'0/2x' is not a shard K/N with 0 <= K < N"},
        {{"--shard=/2", "PHOTO"}, "'/2' is not a shard K/N with 0 <= K < N"},
        {{"--shard=0/99999999", "PHOTO"}, "'0/99999999' is not a shard K/N with 0 <= K < N"},
        {{"PHOTO", "--shard"}, "option '--shard' requires an argument"},
        {{"--max-pixels=many", "PHOTO"}, "'many' is not a number of pixels (0 for no limit)"},
        {{"--max-pixels", "-5", "PHOTO"}, "'-5' is not a number of pixels (0 for no limit)"},
        {{"--max-pixels=", "PHOTO"}, "'' is not a number of pixels (0 for no limit)"},
        {{"--max-pixels=1e9", "PHOTO"}, "'1e9' is not a number of pixels (0 for no limit)"},
        {{"--max-pixels=18446744073709551616", "PHOTO"},
         "'18446744073709551616' is not a number of pixels (0 for no limit)"},
        {{"PHOTO", "--max-pixels"}, "option '--max-pixels' requires an argument"},
        // Formats, size lists and chroma.
        {{"--format", "gif", "PHOTO"}, "'gif' is not a format: jpeg, webp, avif or png"},
        {{"--format=JPEG", "PHOTO"}, "'JPEG' is not a format: jpeg, webp, avif or png"},
        {{"--format=", "PHOTO"}, "'' is not a format: jpeg, webp, avif or png"},
        {{"--format", "png", "--quality", "80", "PHOTO"}, "PNG is lossless and takes no --quality"},
        {{"--quality=80", "--format=png", "PHOTO"}, "PNG is lossless and takes no --quality"},
        {{"--subsampling", "422", "PHOTO"}, "'422' is not a subsampling: 420 or 444"},
        {{"--subsampling=", "PHOTO"}, "'' is not a subsampling: 420 or 444"},
        {{"--subsampling", "444", "--format", "webp", "PHOTO"}, "--subsampling is for JPEG thumbnails only"},
        {{"--format=avif", "--subsampling=420", "PHOTO"}, "--subsampling is for JPEG thumbnails only"},
        {{"--to-srgb", "--keep-profile", "PHOTO"}, "--to-srgb writes no profile, so it cannot go with --keep-profile"},
        {{"--keep-profile", "PHOTO", "--smooth", "--to-srgb"},
         "--to-srgb writes no profile, so it cannot go with --keep-profile"},
        {{"-s", "640,,320", "PHOTO"}, "the size list '640,,320' holds an empty size"},
        {{"-s", ",", "PHOTO"}, "the size list ',' holds an empty size"},
        {{"-s", "640,", "PHOTO"}, "the size list '640,' holds an empty size"},
        {{"-s", ",640", "PHOTO"}, "the size list ',640' holds an empty size"},
        {{"-s", "320,abc", "PHOTO"}, "'abc' is not a valid integer value."},
        {{"-s", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "PHOTO"},
         "the size list '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17' holds 17 sizes, at most 16"},
        {{"-s", "320,640", "--name", "%s.jpg", "PHOTO"},
         "the name pattern '%s.jpg' has no %z, which several sizes need to be told apart"},
        {{"-s", "320,640", "--name", "%s-%%z.jpg", "PHOTO"},
         "the name pattern '%s-%%z.jpg' has no %z, which several sizes need to be told apart"},
        {{"-s", "640,$280", "PHOTO"}, "the sizes 640 and 640 give the same thumbnail name"},
        {{"-s", "0x280,640", "--name", "%z-%s.jpg", "PHOTO"}, "the sizes 640 and 640 give the same thumbnail name"},
        // Boxes and crops.
        {{"-s", "300x0", "PHOTO"}, "the box '300x0' has a side of 0 pixels"},
        {{"-s", "128x128,640x000", "PHOTO"}, "the box '640x000' has a side of 0 pixels"},
        {{"-s", "3000000000x20", "PHOTO"}, "the box '3000000000x20' has a side of more than 2147483647 pixels"},
        {{"-s", "20x99999999999999999999", "PHOTO"},
         "the box '20x99999999999999999999' has a side of more than 2147483647 pixels"},
        {{"-s", "300x200,300x200", "PHOTO"}, "the sizes 300x200 and 300x200 give the same thumbnail name"},
        {{"-s", "300x", "PHOTO"}, "'300x' is not a valid integer value."},
        {{"-s", "00x64", "PHOTO"}, "'00x64' is not a valid integer value."},
        {{"-s", "300X200", "PHOTO"}, "'300X200' is not a valid integer value."},
        {{"-s", "300x200x2", "PHOTO"}, "'300x200x2' is not a valid integer value."},
        {{"--crop=x", "PHOTO"}, "'x' is not a crop: centre or attention"},
        {{"--crop=", "PHOTO"}, "'' is not a crop: centre or attention"},
        {{"--crop=center", "PHOTO"}, "'center' is not a crop: centre or attention"},
    };
    for (const UsageCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(arg == "PHOTO" ? photo : arg == "EMPTY" ? Path("empty") : arg);
        SCOPED_TRACE(c.error);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("tolvaner-thumb: ") + c.error + "\n" + kTry);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"empty/", "others/", "others/notes.txt", "others/photo_thumb.JPG", "photo.jpg"}));
}

// Nothing to do is no failure: a note on standard error unless quiet, exit 0, nothing made.
TEST_F(Usage, NothingToDoEndsWithZeroAndANote)
{
    Folder("empty");
    File("others/notes.txt", {'x'});
    File("others/photo_thumb.JPG", fixtures::MakeJpeg(fixtures::Recipe(8, 6)));
    const std::string note = "tolvaner-thumb: nothing to do: no JPEG file found\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {{Path("empty")}, "", note},
        {{"-r", Path("others")}, "", note},
        {{"--files-from", "-"}, "", note},
        {{"-0", "--files-from", "-"}, std::string(2, '\0'), note},
        {{"--files-from", "-", "--json", "--update"}, "\n\n", note},
        {{"-q", "--files-from", "-"}, "", ""},
        {{"-q", "-r", Path("others"), Path("empty")}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ThumbRun run = Thumb(c.args, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"empty/", "others/", "others/notes.txt", "others/photo_thumb.JPG"}));
}

TEST_F(Usage, HelpAndVersionGoToStandardOutput)
{
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(80, 60));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--he"}, {photo, "--help"}, {"--help", "-s", "abc"}}) {
        SCOPED_TRACE(args[0]);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: tolvaner-thumb [OPTION]... FILE|FOLDER...\n", 0), 0u) << run.out;
        for (const char* option : {"--size=SIZE",
                                   "--jobs=N",
                                   "--max-pixels=N",
                                   "--recursive",
                                   "--files-from=LIST",
                                   "--null",
                                   "--quiet",
                                   "--shard=K/N",
                                   "--auto-orient",
                                   "--smooth",
                                   "--crop",
                                   "WxH",
                                   "--help",
                                   "--version",
                                   "Exit status",
                                   "--format=FORMAT",
                                   "--subsampling=S",
                                   "%z",
                                   "320,640,1280",
                                   "%s_thumb_%z.JPG",
                                   ".webp, .avif or .png"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        EXPECT_EQ(run.err, "");
    }
    const ThumbRun version = Thumb({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvaner-thumb (Tolvaner) " TOLVANER_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(Listing(), std::set<std::string>{"photo.jpg"});
}

struct SizeCase {
    std::vector<std::string> args;
    std::pair<int, int> size;  // of the thumbnail of an 800 x 600 photograph
};

// The size is read by the window's number rule; the thumbnail's sides follow from it.
TEST_F(Usage, TheSizeIsReadAsTheWindowReadsItsBox)
{
    const SizeCase cases[] = {
        {{}, {640, 480}},
        {{"-s", "320"}, {320, 240}},
        {{"--size=$280"}, {640, 480}},
        {{"-s", "0x64"}, {100, 75}},
        {{"-s", "  +80"}, {80, 60}},
        {{"-s1000"}, {1000, 750}},
        {{"--si", "16"}, {16, 12}},
        // Boxes: fitted inside, the other side rounded; a crop fills the box; "0x" stays hexadecimal.
        {{"-s", "300x200"}, {267, 200}},
        {{"-s", "400x100"}, {133, 100}},
        {{"-s", "1000x1000"}, {1000, 750}},
        {{"-s", "300x200", "--crop"}, {300, 200}},
        {{"-s", "200", "--crop"}, {200, 200}},
        {{"-s", "100x300", "--crop=centre"}, {100, 300}},
        {{"-s", "64x48", "--crop=attention"}, {64, 48}},
        {{"-s", "320", "--crop", "--smooth"}, {320, 320}},
    };
    for (const SizeCase& c : cases) {
        std::string described;
        for (const std::string& arg : c.args)
            described += arg + " ";
        SCOPED_TRACE(described);
        const std::string photo = Photo("photo.jpg", fixtures::Recipe(800, 600));
        std::vector<std::string> args = c.args;
        args.push_back(photo);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SizeOf(Path("photo_thumb.JPG")), c.size);
    }
}

// A number the rule takes but no thumbnail can have fails each file with the window's message.
TEST_F(Usage, ASizeWithoutThumbnailFailsEachFile)
{
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(400, 300));
    const ThumbRun zero = Thumb({"-q", "-s", "0", photo});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, photo + ": Cannot make a thumbnail of 0 x 0 pixels.\n");
    const ThumbRun negative = Thumb({"-q", "--size=-40", photo});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.err, photo + ": Cannot make a thumbnail of -40 x -30 pixels.\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"photo.jpg"});
}

TEST_F(Usage, TheSummaryCountsWhatWasMadeAndWhatFailed)
{
    const std::string a = Photo("a.jpg", fixtures::Recipe(80, 60));
    const std::string b = Photo("b.jpg", fixtures::Recipe(80, 60));
    const std::string bad = File("bad.jpg", {'n', 'o'});
    // The window's text, then libjpeg's own words for its error.
    const std::string badWhy = ": JPEG error #52. Not a JPEG file: starts with 0x6e 0x6f\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string failures;  // the lines before the summary
        std::string summary;   // its head, before the time; empty for none
    };
    const Case cases[] = {
        {{a}, 0, "", "Made 1 thumbnail in "},
        {{a, b}, 0, "", "Made 2 thumbnails in "},
        {{"-j", "1", a, bad, b}, 1, bad + badWhy, "Made 2 thumbnails, 1 failed, in "},
        {{bad}, 1, bad + badWhy, "Made 0 thumbnails, 1 failed, in "},
        // The same file named again, also under another name, is made once.
        {{a, a, Path("./a.jpg")}, 0, "", "Made 1 thumbnail in "},
        {{"-q", a, bad}, 1, bad + badWhy, ""},
        {{"--quiet", a}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        const ThumbRun run = Thumb(c.args);
        EXPECT_EQ(run.status, c.status);
        ASSERT_EQ(run.err.compare(0, c.failures.size(), c.failures), 0) << run.err;
        const std::string rest = run.err.substr(c.failures.size());
        if (c.summary.empty())
            EXPECT_EQ(rest, "");
        else
            EXPECT_TRUE(IsSummary(rest, c.summary)) << rest;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
