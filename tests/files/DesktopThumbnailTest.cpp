#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "JpegFixtures.h"
#include "base/Exceptions.h"
#include "base/Version.h"
#include "files/DesktopThumbnail.h"
#include "files/FileReplacement.h"

// The desktop cache's names, URIs and digests against values written out by hand from RFC 1321's and the
// standard's examples and RFC 3986's rules; which entries count as good.

namespace {

namespace fs = std::filesystem;

TEST(DesktopThumbnail, Md5IsRfc1321s)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // The standard's own example.
        {"file:///home/jens/photos/me.png", "c6ee772d9e49320e97ec29a7eb5b1697"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(Md5Hex(text), digest) << text;
}

TEST(DesktopThumbnail, UriPathsArePercentEncodedAsGlibEncodesThem)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/me/a.jpg", "/home/me/a.jpg"},
        {"/a b", "/a%20b"},
        {"/100%", "/100%25"},
        {"/#?;[]{}<>\"|\\^`", "/%23%3F%3B%5B%5D%7B%7D%3C%3E%22%7C%5C%5E%60"},
        {"/-._~!$&'()*+,=:@", "/-._~!$&'()*+,=:@"},
        {"/\xc3\xa9t\xc3\xa9", "/%C3%A9t%C3%A9"},
        {std::string("/\x01\x7f\xff", 4), "/%01%7F%FF"},
        {"/AZaz09", "/AZaz09"},
    };
    for (const auto& [path, escaped] : cases)
        EXPECT_EQ(EscapedUriPath(path), escaped) << path;
}

TEST(DesktopThumbnail, FileUrisAreOfTheAbsolutePathWithoutDotsAndDoubledSlashes)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = EscapedUriPath(cwd);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/p/a.jpg", "file:///p/a.jpg"},        {"//p///./a.jpg", "file:///p/a.jpg"},
        {"/p/q/../a.jpg", "file:///p/a.jpg"},   {"/../a.jpg", "file:///a.jpg"},
        {"a.jpg", "file://" + here + "/a.jpg"}, {"./x/../a b.jpg", "file://" + here + "/a%20b.jpg"},
    };
    for (const auto& [path, uri] : cases)
        EXPECT_EQ(FileUri(path), uri) << path;
}

TEST(DesktopThumbnail, ClassesHaveTheStandardsNamesAndSizes)
{
    const std::vector<std::tuple<TDesktopClass, std::string, int>> cases = {
        {TDesktopClass::Normal, "normal", 128},
        {TDesktopClass::Large, "large", 256},
        {TDesktopClass::XLarge, "x-large", 512},
        {TDesktopClass::XXLarge, "xx-large", 1024},
    };
    for (const auto& [desktopClass, name, size] : cases) {
        EXPECT_EQ(DesktopClassName(desktopClass), name);
        EXPECT_EQ(DesktopClassSize(desktopClass), size);
        EXPECT_EQ(DesktopClassNamed(name), desktopClass);
    }
    for (const std::string name : {"", "Normal", "xlarge", "shared", "fail", "normal "})
        EXPECT_FALSE(DesktopClassNamed(name)) << name;
}

TEST(DesktopThumbnail, EntriesLieInTheCacheOrBesideThePhotograph)
{
    const TDesktopPhotograph mine = DesktopPhotograph("/p/my photo.jpg", "/c/thumbnails", false);
    EXPECT_EQ(mine.uri, "file:///p/my%20photo.jpg");
    const std::string md5 = Md5Hex("file:///p/my%20photo.jpg");
    EXPECT_EQ(mine.ThumbnailPath(TDesktopClass::Normal), "/c/thumbnails/normal/" + md5 + ".png");
    EXPECT_EQ(mine.ThumbnailPath(TDesktopClass::XXLarge), "/c/thumbnails/xx-large/" + md5 + ".png");
    EXPECT_EQ(mine.FailurePath(), "/c/thumbnails/fail/tolvaner-thumb-" TOLVANER_VERSION "/" + md5 + ".png");

    const TDesktopPhotograph shared = DesktopPhotograph("/p/my photo.jpg", "/c/thumbnails", true);
    EXPECT_EQ(shared.uri, "my%20photo.jpg");
    const std::string sharedMd5 = Md5Hex("my%20photo.jpg");
    EXPECT_EQ(shared.ThumbnailPath(TDesktopClass::Large), "/p/.sh_thumbnails/large/" + sharedMd5 + ".png");
    EXPECT_EQ(DesktopPhotograph("rel.jpg", "", true).ThumbnailPath(TDesktopClass::Normal),
              ".sh_thumbnails/normal/" + Md5Hex("rel.jpg") + ".png");
}

// Sets or unsets variables for the life of the object.
class Environment {
public:
    void Set(const char* name, const char* value)
    {
        const char* before = std::getenv(name);
        saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DesktopThumbnail, TheCacheFolderIsXdgCacheHomesWhenAbsoluteElseHomes)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/x/cache", "/h", "/x/cache/thumbnails"},
        {"/x/cache", nullptr, "/x/cache/thumbnails"},
        {"", "/h", "/h/.cache/thumbnails"},
        {"x/cache", "/h", "/h/.cache/thumbnails"},
        {nullptr, "/home/u", "/home/u/.cache/thumbnails"},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.Set("XDG_CACHE_HOME", c.xdg);
        environment.Set("HOME", c.home);
        EXPECT_EQ(DesktopCacheFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "-");
    }
}

class DesktopEntries : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<std::uint8_t>(length >> shift));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// A PNG file with text chunks as libpng lays it out, made here by hand: signature, IHDR, tEXt chunks, one IDAT and,
// when whole, IEND.
std::vector<std::uint8_t> PngWithText(const std::vector<std::pair<std::string, std::string>>& text, bool whole = true)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});  // 1 x 1, 8-bit grey
    for (const auto& [key, value] : text) {
        std::vector<std::uint8_t> data(key.begin(), key.end());
        data.push_back(0);
        data.insert(data.end(), value.begin(), value.end());
        Chunk(png, "tEXt", data);
    }
    const std::uint8_t row[2] = {0, 0x80};  // filter none, one grey pixel
    uLongf size = compressBound(sizeof row);
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, row, sizeof row);
    packed.resize(size);
    Chunk(png, "IDAT", packed);
    if (whole)
        Chunk(png, "IEND", {});
    return png;
}

TEST_F(DesktopEntries, AnEntryIsGoodWhenItsUriAndMtimeMatch)
{
    const std::string uri = "file:///p/a.jpg";
    const std::vector<std::pair<std::string, std::string>> good = {
        {"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Software", "someone"}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool good;
    };
    // The last text chunk's CRC, just before the pixels' chunk, no longer holds.
    std::vector<std::uint8_t> corrupt = PngWithText(good);
    const std::string bytes(corrupt.begin(), corrupt.end());
    corrupt[bytes.find("IDAT") - 5] ^= 0x01;
    const std::vector<Case> cases = {
        {"good", PngWithText(good), true},
        {"another mtime", PngWithText({{"Thumb::URI", uri}, {"Thumb::MTime", "1700000001"}}), false},
        {"another uri", PngWithText({{"Thumb::URI", "file:///p/b.jpg"}, {"Thumb::MTime", "1700000000"}}), false},
        {"no mtime", PngWithText({{"Thumb::URI", uri}}), false},
        {"no uri", PngWithText({{"Thumb::MTime", "1700000000"}}), false},
        {"cut short", PngWithText(good, false), false},
        {"damaged chunk", corrupt, false},
        {"a JPEG", fixtures::MakeJpeg(fixtures::Recipe(8, 8)), false},
        {"empty", {}, false},
        {"a huge key",
         PngWithText({{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"X", std::string(200000, 'x')}}), false},
    };
    for (const Case& c : cases) {
        const std::string path = Path(std::string(c.what) + ".png");
        fixtures::WriteFileBytes(path, c.file);
        EXPECT_EQ(IsDesktopEntryFor(path, uri, 1700000000), c.good) << c.what;
    }
    EXPECT_FALSE(IsDesktopEntryFor(Path("missing.png"), uri, 1700000000));
    EXPECT_FALSE(IsDesktopEntryFor(Path(""), uri, 1700000000));
}

TEST_F(DesktopEntries, FoldersAreMadeWithTheModeGiven)
{
    const mode_t before = umask(0);
    MakeFoldersOf(Path("c/thumbnails/normal/x.png"), 0700);
    MakeFoldersOf(Path("s/.sh_thumbnails/large/y.png"), 0755);
    umask(before);
    for (const std::string folder : {"c", "c/thumbnails", "c/thumbnails/normal"}) {
        struct stat status {};
        ASSERT_EQ(stat(Path(folder).c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
    struct stat status {};
    ASSERT_EQ(stat(Path("s/.sh_thumbnails/large").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // A file where a folder must go is no folder.
    fixtures::WriteFileBytes(Path("f"), {1});
    EXPECT_THROW(MakeFoldersOf(Path("f/normal/x.png"), 0700), EFCreateError);
}

}  // namespace
