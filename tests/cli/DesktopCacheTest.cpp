#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CommandOutput.h"
#include "JpegEdits.h"
#include "ThumbFixture.h"
#include "base/Version.h"

// --desktop-cache through the real program, read back by others: the names and URIs worked out by GLib and Python's
// hashlib, the PNG files and their keys read by Pillow, and the cache looked up by GNOME's own thumbnail factory,
// all in Debian's Python (python3-gi, python3-pil and gir1.2-gnomedesktop-3.0 install into it).

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The readers' side, in Python: "uri PATH..." prints each file's URI as GLib makes it and its MD5; "name PATH..."
// the escaped name alone (a shared repository's URI) and its MD5; "png PATH" the sides and mode, then each text
// chunk; "gnome CLASS PATH..." what GNOME's factory finds for each file as it is now ("None" for nothing).
const char kReader[] = R"(import hashlib, os, sys
import gi
gi.require_version('GnomeDesktop', '3.0')
from gi.repository import GLib, GnomeDesktop

def uri_of(path):
    return GLib.filename_to_uri(os.path.abspath(path), None)

command = sys.argv[1]
if command == 'uri':
    for path in sys.argv[2:]:
        uri = uri_of(path)
        print(uri, hashlib.md5(uri.encode()).hexdigest(), sep='\t')
elif command == 'name':
    for path in sys.argv[2:]:
        uri = uri_of('/' + os.path.basename(path))[len('file:///'):]
        print(uri, hashlib.md5(uri.encode()).hexdigest(), sep='\t')
elif command == 'png':
    from PIL import Image
    image = Image.open(sys.argv[2])
    image.load()
    print('sides', image.size[0], image.size[1], image.mode, sep='\t')
    for key, value in image.text.items():
        print('text', key, value, sep='\t')
elif command == 'gnome':
    size = {'normal': GnomeDesktop.DesktopThumbnailSize.NORMAL, 'large': GnomeDesktop.DesktopThumbnailSize.LARGE}
    factory = GnomeDesktop.DesktopThumbnailFactory.new(size[sys.argv[2]])
    for path in sys.argv[3:]:
        print(factory.lookup(uri_of(path), int(os.stat(path).st_mtime)))
)";

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::vector<std::string>> Lines(const std::string& output)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line)) {
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (;;) {
            const std::string::size_type tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

// A PNG file as Pillow reads it.
struct ReadPng {
    int width = 0;
    int height = 0;
    std::string mode;
    std::map<std::string, std::string> text;

    std::string Key(const std::string& key) const
    {
        const auto found = text.find(key);
        return found == text.end() ? "(no " + key + ")" : found->second;
    }
};

struct FileState {
    ino_t inode = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    mode_t mode = 0;
    bool operator==(const FileState& other) const
    {
        return inode == other.inode && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

FileState StateOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {};
    return {status.st_ino, static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
            status.st_mode & 07777};
}

// Moves a file's modification time on by seconds, as saving it again would.
void Touch(const std::string& path, int seconds)
{
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
    const utimbuf times{status.st_atime, status.st_mtime + seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

std::pair<int, int> Sides(int width, int height, int size)
{
    if (std::max(width, height) <= size)
        return {width, height};
    if (width >= height)
        return {size, int(std::lround(double(height) * size / width))};
    return {int(std::lround(double(width) * size / height)), size};
}

class DesktopCache : public ThumbFixture {
protected:
    void SetUp() override
    {
        ThumbFixture::SetUp();
        Folder("home");
        reader = File("reader.py", std::vector<std::uint8_t>(kReader, kReader + sizeof kReader - 1));
    }

    std::string Cache() const { return Path("cache/thumbnails"); }

    // The program with a HOME and XDG_CACHE_HOME of the test's own.
    ThumbRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        ThumbCall call;
        call.args = args;
        call.workingDirectory = dir.path().toStdString();
        call.unsetEnv = {"XDG_CACHE_HOME", "HOME"};
        if (env.empty())
            env = {"XDG_CACHE_HOME=" + Path("cache"), "HOME=" + Path("home")};
        call.setEnv = env;
        return RunThumb(call);
    }

    std::string Python(const std::string& arguments)
    {
        std::string failure;
        const std::string output =
            CommandOutput("env XDG_CACHE_HOME=" + Quoted(Path("cache")) + " HOME=" + Quoted(Path("home")) + " " +
                              TOLVANER_SYSTEM_PYTHON + " " + Quoted(reader) + " " + arguments,
                          failure);
        EXPECT_EQ(failure, "");
        return output;
    }

    // The URI GLib gives a file and its MD5; with shared the escaped name alone.
    std::pair<std::string, std::string> UriOf(const std::string& path, bool shared = false)
    {
        const auto lines = Lines(Python(std::string(shared ? "name " : "uri ") + Quoted(path)));
        if (lines.size() != 1 || lines[0].size() != 2) {
            ADD_FAILURE() << "no URI for " << path;
            return {};
        }
        return {lines[0][0], lines[0][1]};
    }

    ReadPng Png(const std::string& path)
    {
        ReadPng png;
        for (const auto& fields : Lines(Python("png " + Quoted(path)))) {
            if (fields.size() == 4 && fields[0] == "sides") {
                png.width = std::stoi(fields[1]);
                png.height = std::stoi(fields[2]);
                png.mode = fields[3];
            } else if (fields.size() == 3 && fields[0] == "text") {
                png.text[fields[1]] = fields[2];
            } else {
                ADD_FAILURE() << "Pillow cannot read " << path;
            }
        }
        return png;
    }

    std::string Thumbnail(const std::string& desktopClass, const std::string& md5) const
    {
        return Cache() + "/" + desktopClass + "/" + md5 + ".png";
    }

    std::string Failure(const std::string& md5) const
    {
        return Cache() + "/fail/tolvaner-thumb-" TOLVANER_VERSION "/" + md5 + ".png";
    }

    std::string reader;
};

struct NameCase {
    std::string name;
    // The URI's last part as RFC 3986 and GLib escape it, written out by hand.
    std::string escaped;
};

// Each name's URI is GLib's and names the file by its MD5; the keys are those of the standard, for the photograph.
TEST_F(DesktopCache, EachPhotographsThumbnailsAreNamedByTheMd5OfItsUriAndCarryItsKeys)
{
    const std::vector<NameCase> cases = {
        {"plain.jpg", "plain.jpg"},
        {"with space.jpg", "with%20space.jpg"},
        {"\xc3\xbcnic\xc3\xb6"
         "de.jpg",
         "%C3%BCnic%C3%B6de.jpg"},
        {"100%.jpg", "100%25.jpg"},
        {"a#b?c.jpg", "a%23b%3Fc.jpg"},
        {"it's;x&y=1+2,@~!$*().jpg", "it's%3Bx&y=1+2,@~!$*().jpg"},
    };
    for (const NameCase& c : cases)
        Photo("photos/" + c.name, fixtures::Recipe(300, 200));
    const ThumbRun run = Run({"--desktop-cache", Path("photos")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsSummary(run.err, "Made 12 thumbnails in ")) << run.err;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = Path("photos/" + c.name);
        const auto [uri, md5] = UriOf(photo);
        EXPECT_EQ(uri, "file://" + Path("photos/") + c.escaped);
        struct stat status {};
        ASSERT_EQ(stat(photo.c_str(), &status), 0);
        for (const auto& [desktopClass, sides] :
             std::vector<std::pair<std::string, std::pair<int, int>>>{{"normal", {128, 85}}, {"large", {256, 171}}}) {
            const ReadPng png = Png(Thumbnail(desktopClass, md5));
            EXPECT_EQ(std::make_pair(png.width, png.height), sides) << desktopClass;
            EXPECT_EQ(png.mode, "RGB");
            const std::map<std::string, std::string> expected = {
                {"Thumb::URI", uri},
                {"Thumb::MTime", std::to_string(status.st_mtime)},
                {"Thumb::Size", std::to_string(status.st_size)},
                {"Thumb::Mimetype", "image/jpeg"},
                {"Thumb::Image::Width", "300"},
                {"Thumb::Image::Height", "200"},
                {"Software", "Tolvaner " TOLVANER_VERSION},
            };
            EXPECT_EQ(png.text, expected) << desktopClass;
        }
    }
}

// A photograph named by a relative path has the URI of its absolute one, without "." and "..".
TEST_F(DesktopCache, ARelativePathGivesTheAbsoluteUri)
{
    Photo("photos/p.jpg", fixtures::Recipe(64, 48));
    Folder("photos/sub");
    ThumbCall call;
    call.args = {"--desktop-cache=normal", "./sub/../p.jpg"};
    call.workingDirectory = Path("photos");
    call.unsetEnv = {"XDG_CACHE_HOME", "HOME"};
    call.setEnv = {"XDG_CACHE_HOME=" + Path("cache"), "HOME=" + Path("home")};
    const ThumbRun run = RunThumb(call);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto [uri, md5] = UriOf(Path("photos/p.jpg"));
    EXPECT_EQ(Png(Thumbnail("normal", md5)).Key("Thumb::URI"), uri);
}

struct ClassCase {
    int width;
    int height;
    int orientation;  // 0: no EXIF
    std::string classes;
    std::vector<std::string> made;
};

// The longer side is the class's, never more than the photograph's own, and a photograph turned by its EXIF
// orientation is sized and described as shown.
TEST_F(DesktopCache, EachClassHasItsSizeNeverEnlargedAndUpright)
{
    const std::vector<ClassCase> cases = {
        {1200, 900, 0, "normal,large,x-large,xx-large", {"normal", "large", "x-large", "xx-large"}},
        {300, 200, 0, "xx-large,normal", {"xx-large", "normal"}},
        {100, 50, 0, "normal,large", {"normal", "large"}},
        {700, 1300, 0, "x-large", {"x-large"}},
        {600, 400, 6, "normal,large,x-large", {"normal", "large", "x-large"}},
        {600, 400, 8, "large", {"large"}},
        {600, 400, 3, "normal", {"normal"}},
    };
    const std::map<std::string, int> sizes = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClassCase& c = cases[i];
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " orientation " +
                     std::to_string(c.orientation) + " " + c.classes);
        fs::remove_all(Path("cache"));
        Bytes jpeg = fixtures::MakeJpeg(fixtures::Recipe(c.width, c.height));
        if (c.orientation != 0)
            jpeg = edits::InsertAt(jpeg, 2, edits::ExifOrientation(c.orientation));
        const std::string photo = File("photo" + std::to_string(i) + ".jpg", jpeg);
        const ThumbRun run = Run({"--desktop-cache=" + c.classes, photo});
        ASSERT_EQ(run.status, 0) << run.err;
        const bool swapped = c.orientation >= 5;
        const int shownWidth = swapped ? c.height : c.width;
        const int shownHeight = swapped ? c.width : c.height;
        const std::string md5 = UriOf(photo).second;
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(Cache()))
            folders.insert(entry.path().filename().string());
        EXPECT_EQ(folders, std::set<std::string>(c.made.begin(), c.made.end()));
        for (const std::string& desktopClass : c.made) {
            const ReadPng png = Png(Thumbnail(desktopClass, md5));
            EXPECT_EQ(std::make_pair(png.width, png.height), Sides(shownWidth, shownHeight, sizes.at(desktopClass)))
                << desktopClass;
            EXPECT_EQ(png.Key("Thumb::Image::Width"), std::to_string(shownWidth)) << desktopClass;
            EXPECT_EQ(png.Key("Thumb::Image::Height"), std::to_string(shownHeight)) << desktopClass;
        }
    }
}

// Whatever the umask, the folders made are the user's alone and so are the thumbnails and failure records.
TEST_F(DesktopCache, FoldersAre0700AndFiles0600)
{
    const std::string photo = Photo("photos/p.jpg", fixtures::Recipe(64, 48));
    File("photos/bad.jpg", {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'});
    const mode_t umaskBefore = umask(0);
    const ThumbRun run = Run({"--desktop-cache", Path("photos")});
    umask(umaskBefore);
    ASSERT_EQ(run.status, 1) << run.err;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Path("cache"))) {
        const FileState state = StateOf(entry.path().string());
        if (entry.is_directory()) {
            EXPECT_EQ(state.mode, 0700u) << entry.path();
        } else {
            EXPECT_EQ(state.mode, 0600u) << entry.path();
            ++files;
        }
    }
    EXPECT_EQ(StateOf(Path("cache")).mode, 0700u);
    EXPECT_EQ(files, 3u);  // two thumbnails and a failure record
    EXPECT_EQ(StateOf(Thumbnail("large", UriOf(photo).second)).mode, 0600u);
}

// A second run leaves valid thumbnails as they are and only remakes those of a photograph changed since, or a
// thumbnail that is damaged or not the photograph's.
TEST_F(DesktopCache, ASecondRunLeavesValidThumbnailsAloneAndRemakesTheRest)
{
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    std::map<std::string, std::string> md5s;
    for (const std::string& name : names) {
        const std::string photo = Photo("photos/" + name, fixtures::Recipe(320, 240));
        md5s[name] = UriOf(photo).second;
    }
    ASSERT_EQ(Run({"--desktop-cache", Path("photos")}).status, 0);
    std::map<std::string, FileState> before;
    for (const std::string& name : names)
        for (const std::string desktopClass : {"normal", "large"})
            before[name + desktopClass] = StateOf(Thumbnail(desktopClass, md5s[name]));

    const ThumbRun again = Run({"--desktop-cache", Path("photos")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(IsSummary(again.err, "Made 0 thumbnails, 8 up to date, in ")) << again.err;
    for (const std::string& name : names)
        for (const std::string desktopClass : {"normal", "large"})
            EXPECT_EQ(StateOf(Thumbnail(desktopClass, md5s[name])), before[name + desktopClass])
                << name << " " << desktopClass;

    // b changed; c's large thumbnail cut short; d's normal one is a's.
    Touch(Path("photos/b.jpg"), 10);
    const std::string cutShort = Thumbnail("large", md5s["c.jpg"]);
    Bytes cut = fixtures::ReadFileBytes(cutShort);
    cut.resize(cut.size() - 20);
    fixtures::WriteFileBytes(cutShort, cut);
    fs::copy_file(Thumbnail("normal", md5s["a.jpg"]), Thumbnail("normal", md5s["d.jpg"]),
                  fs::copy_options::overwrite_existing);
    before["c.jpglarge"] = StateOf(cutShort);
    before["d.jpgnormal"] = StateOf(Thumbnail("normal", md5s["d.jpg"]));

    const ThumbRun third = Run({"--desktop-cache", Path("photos")});
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_TRUE(IsSummary(third.err, "Made 4 thumbnails, 4 up to date, in ")) << third.err;
    const std::set<std::string> remade = {"b.jpgnormal", "b.jpglarge", "c.jpglarge", "d.jpgnormal"};
    for (const std::string& name : names) {
        for (const std::string desktopClass : {"normal", "large"}) {
            const std::string thumbnail = Thumbnail(desktopClass, md5s[name]);
            const bool same = StateOf(thumbnail) == before[name + desktopClass];
            EXPECT_EQ(same, remade.count(name + desktopClass) == 0) << name << " " << desktopClass;
            struct stat status {};
            ASSERT_EQ(stat(Path("photos/" + name).c_str(), &status), 0);
            const ReadPng png = Png(thumbnail);
            EXPECT_EQ(png.Key("Thumb::MTime"), std::to_string(status.st_mtime)) << name << " " << desktopClass;
            EXPECT_EQ(png.Key("Thumb::URI"), "file://" + Path("photos/" + name)) << name << " " << desktopClass;
        }
    }
}

// A photograph that cannot be made is told as in any run and recorded in our own failure folder; the next run
// leaves it alone and says so, until the photograph changes.
TEST_F(DesktopCache, AFailedPhotographIsRecordedAndNotTriedAgainUntilItChanges)
{
    Photo("photos/good.jpg", fixtures::Recipe(64, 48));
    const std::string bad = File("photos/bad.jpg", {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'});
    const auto [uri, md5] = UriOf(bad);

    const ThumbRun first = Run({"--desktop-cache", Path("photos")});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find(bad + ": JPEG error #52. Not a JPEG file: starts with 0x6e 0x6f\n"), std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("Made 2 thumbnails, 2 failed, in "), std::string::npos) << first.err;
    EXPECT_FALSE(fs::exists(Thumbnail("normal", md5)));
    EXPECT_FALSE(fs::exists(Thumbnail("large", md5)));
    struct stat status {};
    ASSERT_EQ(stat(bad.c_str(), &status), 0);
    const ReadPng record = Png(Failure(md5));
    EXPECT_EQ(record.Key("Thumb::URI"), uri);
    EXPECT_EQ(record.Key("Thumb::MTime"), std::to_string(status.st_mtime));
    const FileState recorded = StateOf(Failure(md5));

    const ThumbRun second = Run({"--desktop-cache", "--json", Path("photos")});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(IsSummary(second.err, "Made 0 thumbnails, 2 up to date, 2 failed before, in ")) << second.err;
    for (const std::string desktopClass : {"normal", "large"}) {
        const std::string line = "{\"source\":\"" + bad + "\",\"thumbnail\":\"" + Thumbnail(desktopClass, md5) +
                                 "\",\"size\":" + (desktopClass == "normal" ? "128" : "256") +
                                 ",\"status\":\"failed-before\",\"width\":null,\"height\":null,\"warnings\":[]}\n";
        EXPECT_NE(second.out.find(line), std::string::npos) << second.out;
    }
    EXPECT_EQ(StateOf(Failure(md5)), recorded);

    Touch(bad, 10);
    const ThumbRun third = Run({"--desktop-cache", Path("photos")});
    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.err.find(bad + ": JPEG error #52."), std::string::npos) << third.err;
    EXPECT_TRUE(IsSummary(third.err.substr(third.err.find("Made")), "Made 0 thumbnails, 2 up to date, 2 failed, in "))
        << third.err;

    // Mended, it is made.
    fixtures::WriteFileBytes(bad, fixtures::MakeJpeg(fixtures::Recipe(64, 48)));
    Touch(bad, 20);
    const ThumbRun fourth = Run({"--desktop-cache", Path("photos")});
    EXPECT_EQ(fourth.status, 0) << fourth.err;
    EXPECT_EQ(Png(Thumbnail("normal", md5)).Key("Thumb::URI"), uri);
}

// What cannot be read is not the photograph's fault: nothing is recorded, and the next run tries again.
TEST_F(DesktopCache, AnUnreadablePhotographIsNotRecorded)
{
    const std::string photo = Photo("photos/p.jpg", fixtures::Recipe(64, 48));
    // nobody may look at the photograph but not read it, and may write the cache.
    ASSERT_EQ(chmod(dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("photos").c_str(), 0755), 0);
    ASSERT_EQ(chmod(photo.c_str(), 0), 0);
    Folder("open");
    ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
    ThumbCall call;
    call.args = {"--desktop-cache", photo};
    call.unprivileged = true;
    call.unsetEnv = {"XDG_CACHE_HOME", "HOME"};
    call.setEnv = {"XDG_CACHE_HOME=" + Path("open")};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ThumbRun run = RunThumb(call);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(photo + ": Cannot open file " + photo), std::string::npos) << run.err;
        EXPECT_TRUE(IsSummary(run.err.substr(run.err.find("Made")), "Made 0 thumbnails, 2 failed, in ")) << run.err;
    }
    EXPECT_FALSE(fs::exists(Path("open/thumbnails/fail")));
}

struct SharedCase {
    std::string option;
    std::vector<std::string> classes;
};

// The shared repository lies beside the photographs, names each by its escaped name alone, which is also its URI,
// and is as readable as the photograph; the user's cache is left alone.
TEST_F(DesktopCache, SharedWritesTheRepositoryBesideThePhotographs)
{
    const std::vector<SharedCase> cases = {
        {"--desktop-cache=shared", {"large", "normal"}},
        {"--desktop-cache=x-large,shared", {"x-large"}},
        {"--desktop-cache=shared,normal,xx-large", {"normal", "xx-large"}},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.option);
        fs::remove_all(Path("media"));
        const std::string photo = Photo("media/DCIM/my photo #1.jpg", fixtures::Recipe(400, 300));
        ASSERT_EQ(chmod(photo.c_str(), 0640), 0);
        const ThumbRun run = Run({c.option, "-r", Path("media")});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto [uri, md5] = UriOf(photo, true);
        EXPECT_EQ(uri, "my%20photo%20%231.jpg");
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(Path("media/DCIM/.sh_thumbnails")))
            folders.insert(entry.path().filename().string());
        EXPECT_EQ(folders, std::set<std::string>(c.classes.begin(), c.classes.end()));
        for (const std::string& desktopClass : c.classes) {
            const std::string thumbnail = Path("media/DCIM/.sh_thumbnails/" + desktopClass + "/" + md5 + ".png");
            const ReadPng png = Png(thumbnail);
            EXPECT_EQ(png.Key("Thumb::URI"), uri) << desktopClass;
            EXPECT_EQ(png.Key("Thumb::Image::Width"), "400") << desktopClass;
            EXPECT_EQ(StateOf(thumbnail).mode, 0640u) << desktopClass;
        }
        EXPECT_FALSE(fs::exists(Cache()));
        // A second run only checks.
        const ThumbRun again = Run({c.option, "-r", Path("media")});
        EXPECT_TRUE(IsSummary(again.err, "Made 0 thumbnails, " + std::to_string(c.classes.size()) + " up to date, in "))
            << again.err;
    }
}

// The cache folder: XDG_CACHE_HOME when it is an absolute path, otherwise HOME's .cache.
TEST_F(DesktopCache, TheCacheIsXdgCacheHomeOrHomesCache)
{
    const std::string photo = Photo("p.jpg", fixtures::Recipe(64, 48));
    const std::string md5 = UriOf(photo).second;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"XDG_CACHE_HOME=" + Path("xdg"), "HOME=" + Path("home")}, Path("xdg/thumbnails")},
        {{"XDG_CACHE_HOME=relative/cache", "HOME=" + Path("home")}, Path("home/.cache/thumbnails")},
        {{"XDG_CACHE_HOME=", "HOME=" + Path("home")}, Path("home/.cache/thumbnails")},
        {{"HOME=" + Path("home2")}, Path("home2/.cache/thumbnails")},
    };
    for (const auto& [env, cache] : cases) {
        SCOPED_TRACE(cache);
        const ThumbRun run = Run({"--desktop-cache=normal", photo}, env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(cache + "/normal/" + md5 + ".png"));
        fs::remove_all(Path("xdg"));
        fs::remove_all(Path("home/.cache"));
        fs::remove_all(Path("home2"));
    }
    EXPECT_FALSE(fs::exists(Path("relative")));
}

// Shards split the photographs as any run's: each thumbnail is made by exactly one task.
TEST_F(DesktopCache, ShardsSplitThePhotographs)
{
    std::vector<std::string> md5s;
    for (int i = 0; i < 8; ++i)
        md5s.push_back(UriOf(Photo("photos/p" + std::to_string(i) + ".jpg", fixtures::Recipe(64, 48))).second);
    std::map<std::string, int> makers;
    for (int k = 0; k < 3; ++k) {
        const std::string cache = Path("cache" + std::to_string(k));
        ThumbCall call;
        call.args = {"--desktop-cache", "--shard", std::to_string(k) + "/3", "-j", "2", Path("photos")};
        call.unsetEnv = {"XDG_CACHE_HOME", "HOME"};
        call.setEnv = {"XDG_CACHE_HOME=" + cache};
        const ThumbRun run = RunThumb(call);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string desktopClass : {"normal", "large"}) {
            if (!fs::exists(cache + "/thumbnails/" + desktopClass))
                continue;
            for (const auto& entry : fs::directory_iterator(cache + "/thumbnails/" + desktopClass)) {
                ++makers[desktopClass + "/" + entry.path().filename().string()];
            }
        }
    }
    std::map<std::string, int> expected;
    for (const std::string& md5 : md5s)
        for (const std::string desktopClass : {"normal", "large"})
            expected[desktopClass + "/" + md5 + ".png"] = 1;
    EXPECT_EQ(makers, expected);
}

// --json: one line per thumbnail, each at its place in the cache, with its class's size.
TEST_F(DesktopCache, JsonTellsEachThumbnail)
{
    const std::string photo = Photo("photos/p.jpg", fixtures::Recipe(300, 200));
    const std::string md5 = UriOf(photo).second;
    const auto line = [&](const std::string& desktopClass, int size, const std::string& status, int width, int height) {
        return "{\"source\":\"" + photo + "\",\"thumbnail\":\"" + Thumbnail(desktopClass, md5) +
               "\",\"size\":" + std::to_string(size) + ",\"status\":\"" + status +
               "\",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
               ",\"warnings\":[]}\n";
    };
    const ThumbRun first = Run({"--desktop-cache=xx-large,normal", "--json", photo});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, line("xx-large", 1024, "made", 300, 200) + line("normal", 128, "made", 128, 85));
    const ThumbRun second = Run({"--desktop-cache=xx-large,normal", "--json", photo});
    EXPECT_EQ(second.out, line("xx-large", 1024, "up-to-date", 300, 200) + line("normal", 128, "up-to-date", 128, 85));
}

// GNOME's own thumbnail factory finds every thumbnail made, and none for a photograph changed since.
TEST_F(DesktopCache, GnomesFactoryFindsTheThumbnailsUntilThePhotographChanges)
{
    const std::vector<std::string> names = {"one.jpg", "two words.jpg", "caf\xc3\xa9 #3.jpg"};
    std::string paths;
    std::vector<std::string> md5s;
    for (const std::string& name : names) {
        const std::string photo = Photo("photos/" + name, fixtures::Recipe(200, 150));
        paths += " " + Quoted(photo);
        md5s.push_back(UriOf(photo).second);
    }
    ASSERT_EQ(Run({"--desktop-cache", "-r", Path("photos")}).status, 0);
    for (const std::string desktopClass : {"normal", "large"}) {
        const auto found = Lines(Python("gnome " + desktopClass + paths));
        ASSERT_EQ(found.size(), names.size()) << desktopClass;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(found[i], std::vector<std::string>{Thumbnail(desktopClass, md5s[i])})
                << desktopClass << " " << names[i];
    }
    Touch(Path("photos/" + names[1]), 5);
    for (const std::string desktopClass : {"normal", "large"}) {
        const auto found = Lines(Python("gnome " + desktopClass + paths));
        ASSERT_EQ(found.size(), names.size()) << desktopClass;
        EXPECT_EQ(found[0], std::vector<std::string>{Thumbnail(desktopClass, md5s[0])});
        EXPECT_EQ(found[1], std::vector<std::string>{"None"});
        EXPECT_EQ(found[2], std::vector<std::string>{Thumbnail(desktopClass, md5s[2])});
    }
}

// The options of thumbnail files of our own are refused with it, as are classes it does not know.
TEST_F(DesktopCache, RefusesWhatItCannotDo)
{
    const std::string photo = Photo("p.jpg", fixtures::Recipe(64, 48));
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--desktop-cache", "-s", "100"}, "--desktop-cache makes the desktop's own thumbnails and takes no --size"},
        {{"-o", "out", "--desktop-cache"},
         "--desktop-cache makes the desktop's own thumbnails and takes no --output-dir"},
        {{"--desktop-cache", "--format=webp"},
         "--desktop-cache makes the desktop's own thumbnails and takes no --format"},
        {{"--desktop-cache", "--update"}, "--desktop-cache makes the desktop's own thumbnails and takes no --update"},
        {{"--desktop-cache", "--crop"}, "--desktop-cache makes the desktop's own thumbnails and takes no --crop"},
        {{"--desktop-cache=huge"},
         "'huge' is not a list of thumbnail classes: normal, large, x-large, xx-large, shared"},
        {{"--desktop-cache=normal,normal"},
         "'normal,normal' is not a list of thumbnail classes: normal, large, x-large, xx-large, shared"},
        {{"--desktop-cache=normal,"},
         "'normal,' is not a list of thumbnail classes: normal, large, x-large, xx-large, shared"},
    };
    for (const auto& [args, error] : cases) {
        std::vector<std::string> all = args;
        all.push_back(photo);
        const ThumbRun run = Run(all);
        EXPECT_EQ(run.status, 2) << error;
        EXPECT_EQ(run.err, "tolvaner-thumb: " + error + "\nTry 'tolvaner-thumb --help' for more information.\n");
    }
    EXPECT_FALSE(fs::exists(Path("cache")));
}

}  // namespace
