#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "JpegEdits.h"
#include "ThumbFixture.h"
#include "cli/Shard.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Output : public ThumbFixture {
protected:
    // Photographs of sizes that tell their thumbnails apart: a 4:3 one at the top, a 1:2 and a 2:1 below.
    void MakeTree()
    {
        Photo("photos/top.jpg", fixtures::Recipe(400, 300));
        Photo("photos/sub/tall.jpg", fixtures::Recipe(100, 200));
        Photo("photos/sub/deeper/wide.jpeg", fixtures::Recipe(200, 100));
        Photo("single.jpg", fixtures::Recipe(300, 300));
    }

    // The thumbnail a run without options makes beside the source, made in a folder of its own, to compare with.
    Bytes Beside(const std::string& name)
    {
        const std::string copy =
            File("reference/" + std::to_string(references++) + ".jpg", fixtures::ReadFileBytes(Path(name)));
        EXPECT_EQ(Thumb({"-q", copy}).status, 0);
        return fixtures::ReadFileBytes(copy.substr(0, copy.size() - 4) + "_thumb.JPG");
    }

    int references = 0;
};

struct OutputCase {
    const char* label;
    std::vector<std::string> args;  // "DIR" stands for the output folder
    std::vector<std::string> made;  // thumbnail -> source, as "thumbnail<source"
};

TEST_F(Output, ThumbnailsGoIntoTheFolderKeepingSubFoldersOnlyWithRecursive)
{
    MakeTree();
    const OutputCase cases[] = {
        {"folder", {"photos", "-o", "DIR"}, {"top_thumb.JPG<photos/top.jpg"}},
        {"folder and file",
         {"--output-dir=DIR", "photos", "single.jpg"},
         {"top_thumb.JPG<photos/top.jpg", "single_thumb.JPG<single.jpg"}},
        {"recursive",
         {"-r", "-o", "DIR", "photos", "single.jpg"},
         {"top_thumb.JPG<photos/top.jpg", "sub/tall_thumb.JPG<photos/sub/tall.jpg",
          "sub/deeper/wide_thumb.JPG<photos/sub/deeper/wide.jpeg", "single_thumb.JPG<single.jpg"}},
        {"recursive from a sub-folder, slash at the end",
         {"-r", "-o", "DIR/", "photos/sub/"},
         {"tall_thumb.JPG<photos/sub/tall.jpg", "deeper/wide_thumb.JPG<photos/sub/deeper/wide.jpeg"}},
        {"a file of a sub-folder named on its own",
         {"-r", "-o", "DIR", "photos/sub/deeper/wide.jpeg"},
         {"wide_thumb.JPG<photos/sub/deeper/wide.jpeg"}},
    };
    const std::set<std::string> sources = Listing();
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder that does not exist yet, two levels deep.
        const std::string out = "out/" + std::to_string(&c - cases);
        std::vector<std::string> args = {"-q"};
        for (const std::string& arg : c.args)
            args.push_back(arg.compare(0, 3, "DIR") == 0          ? Path(out) + arg.substr(3)
                           : arg.find("DIR") != std::string::npos ? "--output-dir=" + Path(out)
                           : arg[0] == '-'                        ? arg
                                                                  : Path(arg));
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::set<std::string> expected = {out + "/"};
        for (const std::string& pair : c.made) {
            const std::string thumbnail = pair.substr(0, pair.find('<'));
            expected.insert(out + "/" + thumbnail);
            for (std::string::size_type slash = thumbnail.find('/'); slash != std::string::npos;
                 slash = thumbnail.find('/', slash + 1))
                expected.insert(out + "/" + thumbnail.substr(0, slash) + "/");
            EXPECT_EQ(fixtures::ReadFileBytes(Path(out + "/" + thumbnail)), Beside(pair.substr(pair.find('<') + 1)))
                << thumbnail;
        }
        std::set<std::string> listed;
        for (const std::string& name : Listing())
            if (name.compare(0, out.size() + 1, out + "/") == 0)
                listed.insert(name);
        EXPECT_EQ(listed, expected);
        // Nothing beside the sources.
        for (const std::string& name : Listing()) {
            if (name.compare(0, 4, "out/") != 0 && name.compare(0, 10, "reference/") != 0 && name != "out/") {
                EXPECT_EQ(sources.count(name), 1u) << name;
            }
        }
    }
}

// Two photographs of one name from two folders into one output folder: the first is made, the later one fails
// and names the first; the output folder cannot be made below a file.
TEST_F(Output, ACollisionKeepsTheFirstAndFailsTheLater)
{
    Photo("x/x1.jpg", fixtures::Recipe(400, 200));
    Photo("y/x1.jpg", fixtures::Recipe(200, 400));
    Photo("y/x2.jpg", fixtures::Recipe(200, 400));
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "y first" : "x first");
        const std::string first = Path(reversed ? "y/x1.jpg" : "x/x1.jpg");
        const std::string later = Path(reversed ? "x/x1.jpg" : "y/x1.jpg");
        const std::string out = Path(reversed ? "out2" : "out1");
        const ThumbRun run = Thumb({"-q", "-j", "4", "-o", out, first, Path("y/x2.jpg"), later});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, later + ": Cannot create file " + out + "/x1_thumb.JPG. It would replace the thumbnail of " +
                               first + "\n");
        EXPECT_EQ(SizeOf(out + "/x1_thumb.JPG"), reversed ? std::make_pair(320, 640) : std::make_pair(640, 320));
        EXPECT_EQ(SizeOf(out + "/x2_thumb.JPG"), std::make_pair(320, 640));
    }
    File("file", {'x'});
    const ThumbRun blocked = Thumb({"-q", "-o", Path("file/out"), Path("y/x2.jpg")});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err,
              Path("y/x2.jpg") + ": Cannot create file " + Path("file/out/x2_thumb.JPG") + ". Not a directory\n");
}

TEST_F(Output, APatternNamesTheThumbnail)
{
    Photo("a.b/trip.old.jpg", fixtures::Recipe(300, 400));
    Photo("a.b/plain", fixtures::Recipe(300, 400));
    Photo("c/a.jpg", fixtures::Recipe(300, 400));
    Photo("c/b.jpeg", fixtures::Recipe(300, 400));
    struct PatternCase {
        std::vector<std::string> args;
        std::vector<std::string> made;  // relative to the test's folder
    };
    const PatternCase cases[] = {
        {{"--name", "%s.small.jpg", "a.b/trip.old.jpg", "a.b/plain"},
         {"a.b/trip.old.small.jpg", "a.b/plain.small.jpg"}},
        {{"--name=thumb-%s-100%%.JPG", "a.b/trip.old.jpg"}, {"a.b/thumb-trip.old-100%.JPG"}},
        // Into another folder every photograph of the folder counts, whatever its name.
        {{"--name", "%s", "-o", "out", "a.b"},
         {"out/", "out/trip.old", "out/trip.old.small", "out/plain.small", "out/thumb-trip.old-100%"}},
        {{"--name", "%s_thumb.JPG", "-o", "out", "a.b/plain"}, {"out/plain_thumb.JPG"}},
        // Beside the photographs, a second run takes the first one's thumbnails for what they are.
        {{"--name", "%s.small.jpg", "c"}, {"c/a.small.jpg", "c/b.small.jpg"}},
        {{"--name", "%s.small.jpg", "c"}, {}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const std::set<std::string> before = Listing();
        std::vector<std::string> args = {"-q"};
        for (std::size_t i = 0; i < c.args.size(); ++i)
            args.push_back(c.args[i][0] == '-' || (i > 0 && c.args[i - 1] == "--name") ? c.args[i] : Path(c.args[i]));
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::set<std::string> expected = before;
        for (const std::string& made : c.made) {
            expected.insert(made);
            if (made.back() != '/') {
                EXPECT_EQ(SizeOf(Path(made)).first, 480) << made;
            }
        }
        EXPECT_EQ(Listing(), expected);
    }
}

// A pattern that gives the source's own name, directly, through a link or as a hard link: refused, the
// photograph untouched; the other files are still made.
TEST_F(Output, AThumbnailThatWouldBeItsSourceIsRefused)
{
    const std::string a = Photo("a.jpg", fixtures::Recipe(400, 300));
    const std::string b = Photo("b.jpeg", fixtures::Recipe(400, 300));
    ASSERT_EQ(link(b.c_str(), Path("b.jpg").c_str()), 0);
    ASSERT_EQ(symlink("a.jpg", Path("l.jpeg").c_str()), 0);
    ASSERT_EQ(symlink(Path("").c_str(), Path("here").c_str()), 0);
    const Bytes photo = fixtures::ReadFileBytes(a);
    struct SelfCase {
        const char* label;
        std::vector<std::string> args;
        std::string source;     // the failing line's path
        std::string thumbnail;  // its thumbnail path
    };
    const SelfCase cases[] = {
        {"by name", {"--name", "%s.jpg", a}, a, a},
        {"into its own folder", {"-o", Path("."), "--name", "%s.jpg", a}, a, Path("./a.jpg")},
        {"through a folder link", {"-o", Path("here"), "--name", "%s.jpg", a}, a, Path("here/a.jpg")},
        {"as a hard link", {"--name", "%s.jpg", b}, b, Path("b.jpg")},
        {"as a hard link, with --update", {"--update", "--name", "%s.jpg", b}, b, Path("b.jpg")},
        {"by name, with --update", {"--update", "--name", "%s.jpg", a}, a, a},
        {"the link itself", {"--name", "%s.jpeg", Path("l.jpeg")}, Path("l.jpeg"), Path("l.jpeg")},
    };
    // Its thumbnail differs from it by the case of the extension.
    const std::string other = Photo("other.JPG", fixtures::Recipe(40, 30));
    for (const SelfCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(other);
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.source + ": Cannot create file " + c.thumbnail + ". It is the photograph itself\n");
        EXPECT_EQ(fixtures::ReadFileBytes(a), photo);
        EXPECT_EQ(fixtures::ReadFileBytes(b), photo);
        struct stat link {};
        ASSERT_EQ(lstat(Path("l.jpeg").c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
        struct stat hard {};
        ASSERT_EQ(stat(b.c_str(), &hard), 0);
        EXPECT_EQ(hard.st_nlink, 2u);
        const bool jpeg = std::find(c.args.begin(), c.args.end(), "%s.jpeg") != c.args.end();
        EXPECT_EQ(SizeOf(Path(jpeg ? "other.jpeg" : "other.jpg")), std::make_pair(640, 480));
    }
}

// A run never lists what runs make: neither its output folder met on the way down, by whatever spelling or link
// it is named, nor a file that is by the run's name pattern and output folder the thumbnail of another photograph
// it lists, also through a link. However often it runs, it makes the same files, and no thumbnail of a thumbnail.
TEST_F(Output, RunsAgainMakeNoThumbnailsOfThumbnails)
{
    struct AgainCase {
        const char* label;
        std::vector<std::string> photos;                         // made before the runs
        std::vector<std::pair<std::string, std::string>> links;  // symbolic links made before the runs, to targets
        std::vector<std::vector<std::string>> runs;              // run one after another in the case's folder
        std::set<std::string> made;                              // the thumbnails (and their folders) made
    };
    const std::vector<std::string> intoTree = {"-r", "--name", "%s.jpg", "-o", "t", "."};
    const std::vector<std::string> intoListed = {"-o", "s2", "--name", "small-%s.jpg", "s2"};
    const std::vector<std::string> nightly = {"-r", "--update", "-o", "s5/web", "--name", "w-%s.jpg", "s5"};
    const std::vector<std::string> outside = {"-o", "out", "--name", "small-%s.jpg", "s6"};
    const AgainCase cases[] = {
        {"into a folder in the tree", {"a.jpg"}, {}, {intoTree, intoTree, intoTree}, {"t/", "t/a.jpg"}},
        {"into the folder listed", {"s2/a.jpg"}, {}, {intoListed, intoListed}, {"s2/small-a.jpg"}},
        {"nightly, into a sub-folder",
         {"s5/a.jpg", "s5/sub/b.jpg"},
         {},
         {nightly, nightly, nightly},
         {"s5/web/", "s5/web/w-a.jpg", "s5/web/sub/", "s5/web/sub/w-b.jpg"}},
        {"the output folder spelt otherwise and through a link",
         {"a.jpg"},
         {{"tl", "t"}},
         {intoTree,
          {"-r", "--name", "%s.jpg", "-o", "./t//", "."},
          {"-r", "--name", "%s.jpg", "-o", "tl", "."},
          {"-r", "--name", "%s.jpg", "-o", "tl/", "."}},
         {"t/", "t/a.jpg"}},
        {"a photograph of its own in the output folder",
         {"a.jpg", "t/x.jpg"},
         {},
         {{"-r", "-o", "t", "."}},
         {"t/a_thumb.JPG"}},
        {"a link to a thumbnail made into another folder",
         {"s6/a.jpg"},
         {{"s6/l.jpg", "../out/small-a.jpg"}},
         {outside, outside},
         {"out/", "out/small-a.jpg"}},
        {"a link to a thumbnail beside its photograph",
         {"a.jpg"},
         {{"l.jpg", "a_thumb.JPG"}},
         {{"."}, {"."}},
         {"a_thumb.JPG"}},
    };
    for (const AgainCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = "c" + std::to_string(&c - cases) + "/";
        std::set<std::string> expected = {folder};
        for (const std::string& photo : c.photos) {
            Photo(folder + photo, fixtures::Recipe(400, 300));
            for (std::string::size_type slash = photo.find('/'); slash != std::string::npos;
                 slash = photo.find('/', slash + 1))
                expected.insert(folder + photo.substr(0, slash + 1));
            expected.insert(folder + photo);
        }
        for (const auto& [link, target] : c.links) {
            ASSERT_EQ(symlink(target.c_str(), Path(folder + link).c_str()), 0);
            expected.insert(folder + link);
        }
        for (const std::vector<std::string>& args : c.runs) {
            ThumbCall call;
            call.workingDirectory = Path(folder);
            call.args = {"-q"};
            call.args.insert(call.args.end(), args.begin(), args.end());
            const ThumbRun run = RunThumb(call);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
        }
        for (const std::string& made : c.made) {
            expected.insert(folder + made);
            if (made.back() != '/') {
                EXPECT_EQ(SizeOf(Path(folder + made)), std::make_pair(640, 480)) << made;
            }
        }
        std::set<std::string> listed;
        for (const std::string& name : Listing())
            if (name.compare(0, folder.size(), folder) == 0)
                listed.insert(name);
        EXPECT_EQ(listed, expected);
    }
}

// An output folder that is a link to nowhere or a loop of links is no folder, for the system's reason; a folder
// is not made where the link points.
TEST_F(Output, AnOutputFolderThatIsABrokenLinkSaysWhy)
{
    const std::string photo = Photo("a.jpg", fixtures::Recipe(40, 30));
    ASSERT_EQ(symlink("target/x", Path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    const struct {
        const char* output;
        const char* reason;
    } cases[] = {
        {"dangling", "No such file or directory"},         {"dangling/", "No such file or directory"},
        {"dangling/sub", "No such file or directory"},     {"loop", "Too many levels of symbolic links"},
        {"loop/sub", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const ThumbRun run = Thumb({"-q", "-o", Path(c.output), photo});
        EXPECT_EQ(run.status, 1);
        std::string thumbnail = Path(c.output);
        if (thumbnail.back() != '/')
            thumbnail += '/';
        EXPECT_EQ(run.err, photo + ": Cannot create file " + thumbnail + "a_thumb.JPG. " + c.reason + "\n");
        EXPECT_EQ(Listing(), (std::set<std::string>{"a.jpg", "dangling", "loop"}));
    }
}

void SetModified(const std::string& path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

ino_t InodeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// --update leaves alone what is not older than its photograph, and says how many in the summary.
TEST_F(Output, UpdateRemakesOnlyWhatIsMissingOrOlder)
{
    const std::time_t past = 1700000000;
    for (const char* name : {"lib/a.jpg", "lib/b.jpg", "lib/c.jpg", "lib/d.jpg", "lib/e.jpg"}) {
        Photo(name, fixtures::Recipe(80, 60));
        SetModified(Path(name), past);
    }
    ASSERT_EQ(Thumb({"-q", "-o", Path("out"), Path("lib")}).status, 0);
    for (const char* name : {"a", "b", "c", "d", "e"})
        SetModified(Path("out/" + std::string(name) + "_thumb.JPG"), past + 10);
    SetModified(Path("lib/b.jpg"), past + 20);                // touched after its thumbnail was made
    ASSERT_EQ(::unlink(Path("out/c_thumb.JPG").c_str()), 0);  // deleted
    SetModified(Path("out/d_thumb.JPG"), past);               // exactly as old as its photograph: up to date
    const ino_t a = InodeOf(Path("out/a_thumb.JPG"));
    const ino_t b = InodeOf(Path("out/b_thumb.JPG"));
    const ino_t d = InodeOf(Path("out/d_thumb.JPG"));
    const ino_t e = InodeOf(Path("out/e_thumb.JPG"));

    const ThumbRun run = Thumb({"--update", "-o", Path("out"), Path("lib")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(IsSummary(run.err, "Made 2 thumbnails, 3 up to date, in ")) << run.err;
    EXPECT_EQ(InodeOf(Path("out/a_thumb.JPG")), a);
    EXPECT_NE(InodeOf(Path("out/b_thumb.JPG")), b);
    EXPECT_EQ(SizeOf(Path("out/c_thumb.JPG")), std::make_pair(640, 480));
    EXPECT_EQ(InodeOf(Path("out/d_thumb.JPG")), d);
    EXPECT_EQ(InodeOf(Path("out/e_thumb.JPG")), e);

    // Without --update everything is made again.
    const ThumbRun again = Thumb({"-o", Path("out"), Path("lib")});
    EXPECT_TRUE(IsSummary(again.err, "Made 5 thumbnails in ")) << again.err;
    EXPECT_NE(InodeOf(Path("out/a_thumb.JPG")), a);
}

}  // namespace

namespace {

// Shards decide collisions over all the files: across two tasks each thumbnail is made once, the first named's,
// and each later photograph fails in the task of its own part.
TEST_F(Output, ShardsAgreeOnWhichOfTwoIsMade)
{
    constexpr int kPairs = 6;
    bool split = false;
    for (int i = 1; i <= kPairs; ++i) {
        const std::string name = "a" + std::to_string(i) + ".jpg";
        Photo("x/" + name, fixtures::Recipe(400, 200));
        Photo("y/" + name, fixtures::Recipe(200, 400));
        split = split || ShardOf("x/" + name, 2) != ShardOf("y/" + name, 2);
    }
    ASSERT_TRUE(split) << "no pair falls into two parts; the test would show nothing";
    std::string errors[2];
    for (int part = 0; part < 2; ++part) {
        ThumbCall call;
        call.workingDirectory = Path("");
        call.args = {"-q", "-j", "2", "--shard", std::to_string(part) + "/2", "-o", "out", "x", "y"};
        const ThumbRun run = RunThumb(call);
        errors[part] = run.err;
    }
    for (int part = 0; part < 2; ++part) {
        std::string expected;
        for (int i = 1; i <= kPairs; ++i) {
            const std::string name = "a" + std::to_string(i);
            if (static_cast<int>(ShardOf("y/" + name + ".jpg", 2)) == part)
                expected += "y/" + name + ".jpg: Cannot create file out/" + name +
                            "_thumb.JPG. It would replace the thumbnail of x/" + name + ".jpg\n";
        }
        EXPECT_EQ(errors[part], expected) << part;
    }
    for (int i = 1; i <= kPairs; ++i)
        EXPECT_EQ(SizeOf(Path("out/a" + std::to_string(i) + "_thumb.JPG")), std::make_pair(640, 320)) << i;
}

}  // namespace
