#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "JpegEdits.h"
#include "ThumbFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Folders : public ThumbFixture {
protected:
    // A folder as people have them: photographs, a PNG file named .jpg, a file cut short, a file of another
    // kind, earlier thumbnails, and a sub-folder.
    void MakeMixedFolder()
    {
        Photo("photos/good.jpg", fixtures::Recipe(800, 600));
        Photo("photos/Good2.JPEG", fixtures::Recipe(300, 400, fixtures::Colour::YCbCr, fixtures::Coding::Progressive));
        File("photos/png.jpg", edits::PngSignature());
        const Bytes baseline = fixtures::MakeJpeg(fixtures::Recipe(64, 48));
        File("photos/cut.jpg", edits::CutBefore(baseline, edits::FindFrame(baseline)));
        File("photos/notes.txt", baseline);
        File("photos/holiday_thumb.JPG", baseline);
        File("photos/png_thumb.JPG", earlier);
        Photo("photos/sub/inner.jpg", fixtures::Recipe(100, 50));
    }

    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
};

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line is not ended";
    return lines;
}

TEST_F(Folders, AMixedFolderGivesTheRightFilesTheExactErrorLinesAndExitOne)
{
    MakeMixedFolder();
    const std::set<std::string> before = Listing();
    std::map<std::string, Bytes> sources;
    for (const std::string& name : before)
        if (name.back() != '/')
            sources[name] = fixtures::ReadFileBytes(Path(name));
    const std::string cutWhy = ": JPEG error #50. JPEG datastream contains no image";
    const std::string pngWhy = ": JPEG error #52. Not a JPEG file: starts with 0x89 0x50";
    const std::string errors = Path("photos/cut.jpg") + cutWhy + "\n" + Path("photos/png.jpg") + pngWhy + "\n";

    const ThumbRun oneAtATime = Thumb({"-q", "-j", "1", Path("photos")});
    EXPECT_EQ(oneAtATime.status, 1);
    EXPECT_EQ(oneAtATime.err, errors);
    EXPECT_EQ(oneAtATime.out, "");
    std::set<std::string> expected = before;
    expected.insert({"photos/good_thumb.JPG", "photos/Good2_thumb.JPG"});
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(SizeOf(Path("photos/good_thumb.JPG")), std::make_pair(640, 480));
    EXPECT_EQ(SizeOf(Path("photos/Good2_thumb.JPG")), std::make_pair(480, 640));
    for (const auto& [name, bytes] : sources)
        EXPECT_EQ(fixtures::ReadFileBytes(Path(name)), bytes) << name << " was changed";
    const Bytes good = fixtures::ReadFileBytes(Path("photos/good_thumb.JPG"));
    const Bytes good2 = fixtures::ReadFileBytes(Path("photos/Good2_thumb.JPG"));

    // All at once, with the summary: the same lines in some order, the same files.
    ASSERT_EQ(std::remove(Path("photos/good_thumb.JPG").c_str()), 0);
    ASSERT_EQ(std::remove(Path("photos/Good2_thumb.JPG").c_str()), 0);
    const ThumbRun together = Thumb({Path("photos")});
    EXPECT_EQ(together.status, 1);
    std::set<std::string> lines = Lines(together.err);
    EXPECT_EQ(lines.erase(Path("photos/cut.jpg") + cutWhy), 1u) << together.err;
    EXPECT_EQ(lines.erase(Path("photos/png.jpg") + pngWhy), 1u) << together.err;
    ASSERT_EQ(lines.size(), 1u) << together.err;
    EXPECT_TRUE(IsSummary(*lines.begin() + "\n", "Made 2 thumbnails, 2 failed, in ")) << *lines.begin();
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(fixtures::ReadFileBytes(Path("photos/good_thumb.JPG")), good);
    EXPECT_EQ(fixtures::ReadFileBytes(Path("photos/Good2_thumb.JPG")), good2);

    // Recursive: the sub-folder's photograph too, and the earlier thumbnails are replaced, not multiplied.
    const ThumbRun recursive = Thumb({"-q", "-r", "-j", "1", Path("photos")});
    EXPECT_EQ(recursive.status, 1);
    EXPECT_EQ(recursive.err, errors);
    expected.insert("photos/sub/inner_thumb.JPG");
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(SizeOf(Path("photos/sub/inner_thumb.JPG")), std::make_pair(640, 320));
    EXPECT_EQ(fixtures::ReadFileBytes(Path("photos/png_thumb.JPG")), earlier);
}

TEST_F(Folders, AFileNamedOnItsOwnIsTriedWhateverItsName)
{
    MakeMixedFolder();
    const ThumbRun run = Thumb(
        {"-q", "-j", "1", Path("photos/notes.txt"), Path("photos/holiday_thumb.JPG"), Path("photos/missing.jpg")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Path("photos/missing.jpg") + ": Cannot open file " + Path("photos/missing.jpg") +
                           ". No such file or directory\n");
    EXPECT_EQ(SizeOf(Path("photos/notes_thumb.JPG")), std::make_pair(640, 480));
    EXPECT_EQ(SizeOf(Path("photos/holiday_thumb_thumb.JPG")), std::make_pair(640, 480));
}

// Root reads every folder, so the program runs as nobody to meet folders it cannot read.
TEST_F(Folders, AFolderThatCannotBeReadIsAFailureLineAndTheOthersAreStillMade)
{
    Photo("good.jpg", fixtures::Recipe(80, 60));
    Photo("locked/hidden.jpg", fixtures::Recipe(80, 60));
    Photo("top/visible.jpg", fixtures::Recipe(80, 60));
    Photo("top/sealed/deep.jpg", fixtures::Recipe(80, 60));
    for (const char* writable : {"", "top"})
        ASSERT_EQ(chmod(Path(writable).c_str(), 0777), 0);
    for (const char* closed : {"locked", "top/sealed"})
        ASSERT_EQ(chmod(Path(closed).c_str(), 0), 0);

    ThumbCall call;
    call.unprivileged = true;
    call.args = {"-q", "-r", "-j", "1", Path("good.jpg"), Path("locked"), Path("top")};
    const ThumbRun run = RunThumb(call);
    for (const char* closed : {"locked", "top/sealed"})
        chmod(Path(closed).c_str(), 0755);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Path("locked") + ": Cannot open file " + Path("locked") + ". Permission denied\n" +
                           Path("top/sealed") + ": Cannot open file " + Path("top/sealed") + ". Permission denied\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"good.jpg", "good_thumb.JPG", "locked/", "locked/hidden.jpg", "top/",
                                                "top/visible.jpg", "top/visible_thumb.JPG", "top/sealed/",
                                                "top/sealed/deep.jpg"}));
}

// A folder that can be listed but not entered (no search permission) is a failure line, not "no JPEG file found":
// named itself, or met on the way down.
TEST_F(Folders, AFolderThatCanBeListedButNotEnteredIsAFailureLine)
{
    Photo("good.jpg", fixtures::Recipe(80, 60));
    Photo("listed/hidden.jpg", fixtures::Recipe(80, 60));
    Photo("top/listed/deep.jpg", fixtures::Recipe(80, 60));
    for (const char* writable : {"", "top"})
        ASSERT_EQ(chmod(Path(writable).c_str(), 0777), 0);
    for (const char* listed : {"listed", "top/listed"})
        ASSERT_EQ(chmod(Path(listed).c_str(), 0444), 0);
    // Named itself or met on the way down, the folder's line says the system's reason.
    const std::string line = Path("listed") + ": Cannot open file " + Path("listed") + ". Permission denied\n";
    const std::string deepLine =
        Path("top/listed") + ": Cannot open file " + Path("top/listed") + ". Permission denied\n";

    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-q", Path("listed")}, line},
        {{"-q", "-r", "-j", "1", Path("good.jpg"), Path("listed"), Path("top")}, line + deepLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        ThumbCall call;
        call.unprivileged = true;
        call.args = c.args;
        const ThumbRun run = RunThumb(call);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    for (const char* listed : {"listed", "top/listed"})
        chmod(Path(listed).c_str(), 0755);
    EXPECT_EQ(SizeOf(Path("good_thumb.JPG")), std::make_pair(640, 480));
}

// A photograph whose path is longer than the system opens is not left out unsaid: it fails with its own line.
TEST_F(Folders, APhotographWhosePathIsTooLongIsAFailureLine)
{
    // Made one step at a time, relative to the folder above: the whole path is too long for any call.
    const std::string step(200, 'd');
    std::string deep = dir.path().toStdString();
    std::vector<int> folders = {open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (deep.size() < 3900) {
        ASSERT_EQ(mkdirat(folders.back(), step.c_str(), 0755), 0);
        folders.push_back(openat(folders.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(folders.back(), 0);
        deep += "/" + step;
    }
    const std::string name = std::string(220, 'p') + ".jpg";
    const Bytes photo = fixtures::MakeJpeg(fixtures::Recipe(80, 60));
    const int fd = openat(folders.back(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, photo.data(), photo.size()), static_cast<ssize_t>(photo.size()));
    close(fd);
    const std::string path = deep + "/" + name;
    ASSERT_GT(path.size(), 4096u);

    const ThumbRun run = Thumb({"-q", "-r", dir.path().toStdString()});
    EXPECT_EQ(run.status, 1);
    // Compared as a whole but printed short: the path alone is 4 KiB.
    EXPECT_TRUE(run.err == path + ": Cannot open file " + path + ". File name too long\n")
        << run.err.size() << " bytes";

    // Taken apart the same way, as no call takes the whole path.
    unlinkat(folders.back(), name.c_str(), 0);
    for (std::size_t i = folders.size() - 1; i > 0; --i) {
        close(folders[i]);
        unlinkat(folders[i - 1], step.c_str(), AT_REMOVEDIR);
    }
    close(folders.front());
}

// A name with a line break or another control character in it stays on its one failure line, escaped as ls
// shows it; a backslash is doubled so that no name can pass for an escape.
TEST_F(Folders, ControlCharactersInAFailingNameAreShownEscaped)
{
    const Bytes notJpeg = {'h', 'e', 'l', 'l', 'o'};
    const std::string folder = Path("");  // ends with "/"
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"two\nlines.jpg", "two\\nlines.jpg"},
        {"tab\tand\x1b.jpg", "tab\\tand\\033.jpg"},
        {"back\\nslash.jpg", "back\\\\nslash.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string path = File(c.name, notJpeg);
        const ThumbRun run = Thumb({"-q", path});
        EXPECT_EQ(run.status, 1);
        const std::string shown = folder + c.shown;
        EXPECT_EQ(run.err, shown + ": JPEG error #52. Not a JPEG file: starts with 0x68 0x65\n");
    }
    const std::string path = Path("missing\r.jpg");
    const ThumbRun run = Thumb({"-q", path});
    EXPECT_EQ(run.err,
              folder + "missing\\r.jpg: Cannot open file " + folder + "missing\\r.jpg. No such file or directory\n");
}

struct OrderCase {
    std::vector<std::string> names;
    std::pair<int, int> thumbnail;  // of a_thumb.JPG
    std::string failures;           // "later<earlier" for each file not made, in order
};

// a.jpg and a.jpeg share one thumbnail name: the one named first is made, each later one fails naming it, so
// that a run never replaces a thumbnail it made itself.
TEST_F(Folders, SourcesWithOneThumbnailNameMakeTheFirstAndFailTheLater)
{
    Photo("a.jpg", fixtures::Recipe(800, 600));
    Photo("a.jpeg", fixtures::Recipe(300, 400));
    Photo("a.JPE", fixtures::Recipe(500, 100));
    const OrderCase cases[] = {
        {{"a.jpg", "a.jpeg"}, {640, 480}, "a.jpeg<a.jpg"},
        {{"a.jpeg", "a.jpg"}, {480, 640}, "a.jpg<a.jpeg"},
        {{"a.jpeg", "a.jpg", "a.jpeg", "a.JPE"}, {480, 640}, "a.jpg<a.jpeg a.JPE<a.jpeg"},
        {{"a.JPE"}, {640, 128}, ""},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + c.failures);
        std::vector<std::string> args = {"-q", "-j", "4"};
        for (const std::string& name : c.names)
            args.push_back(Path(name));
        std::string expected;
        std::string::size_type start = 0;
        while (start < c.failures.size()) {
            std::string::size_type end = c.failures.find(' ', start);
            if (end == std::string::npos)
                end = c.failures.size();
            const std::string pair = c.failures.substr(start, end - start);
            const std::string::size_type lt = pair.find('<');
            expected += Path(pair.substr(0, lt)) + ": Cannot create file " + Path("a_thumb.JPG") +
                        ". It would replace the thumbnail of " + Path(pair.substr(lt + 1)) + "\n";
            start = end + 1;
        }
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, expected.empty() ? 0 : 1) << run.err;
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(SizeOf(Path("a_thumb.JPG")), c.thumbnail);
    }
}

// A source that is another source's thumbnail is read only once that thumbnail is made.
TEST_F(Folders, AThumbnailNamedAsASourceIsReadAfterItIsMade)
{
    Photo("b.jpg", fixtures::Recipe(800, 600));
    Photo("b_thumb.JPG", fixtures::Recipe(200, 50));
    const ThumbRun run = Thumb({"-q", "-j", "4", "-s", "320", Path("b.jpg"), Path("b_thumb.JPG")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SizeOf(Path("b_thumb.JPG")), std::make_pair(320, 240));
    EXPECT_EQ(SizeOf(Path("b_thumb_thumb.JPG")), std::make_pair(320, 240));
}

}  // namespace
