#include "files/DesktopThumbnail.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/md5.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/Exceptions.h"
#include "base/PathParts.h"
#include "base/Version.h"
#include "codec/PngText.h"

namespace {

struct ClassInfo {
    TDesktopClass desktopClass;
    const char* name;
    int size;
};

constexpr ClassInfo kClasses[] = {
    {TDesktopClass::Normal, "normal", 128},
    {TDesktopClass::Large, "large", 256},
    {TDesktopClass::XLarge, "x-large", 512},
    {TDesktopClass::XXLarge, "xx-large", 1024},
};

const ClassInfo& InfoOf(TDesktopClass desktopClass)
{
    for (const ClassInfo& info : kClasses)
        if (info.desktopClass == desktopClass)
            return info;
    return kClasses[0];
}

// Our failure records' folder: the program's name and version, as the standard asks of every program.
constexpr const char* kFailureFolder = "fail/tolvaner-thumb-" TOLVANER_VERSION;
constexpr const char* kSharedFolder = ".sh_thumbnails";
// Thumbnail text chunks are a few hundred bytes; nothing larger is read from a file that claims to be one.
constexpr std::size_t kMaxTextChunk = 64 * 1024;

// The bytes a URI's path keeps as they are; GLib's table for file names.
bool KeptInUriPath(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (const char kept : std::string("/-._~!$&'()*+,=:@"))
        if (c == static_cast<unsigned char>(kept))
            return true;
    return false;
}

std::string WorkingFolder()
{
    std::string folder(4096, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder;
}

// The absolute path without ".", ".." and empty parts, as a file manager names the file.
std::string AbsolutePath(const std::string& path)
{
    const std::string whole = !path.empty() && path[0] == '/' ? path : WorkingFolder() + "/" + path;
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= whole.size()) {
        std::string::size_type end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string absolute;
    for (const std::string& part : parts)
        absolute += "/" + part;
    return absolute.empty() ? "/" : absolute;
}

std::string Md5Name(const std::string& uri)
{
    return Md5Hex(uri) + ".png";
}

}  // namespace

const char* DesktopClassName(TDesktopClass desktopClass)
{
    return InfoOf(desktopClass).name;
}

int DesktopClassSize(TDesktopClass desktopClass)
{
    return InfoOf(desktopClass).size;
}

std::optional<TDesktopClass> DesktopClassNamed(const std::string& name)
{
    for (const ClassInfo& info : kClasses)
        if (name == info.name)
            return info.desktopClass;
    return std::nullopt;
}

std::string DesktopCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.cache/thumbnails";
}

std::string EscapedUriPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        if (KeptInUriPath(c)) {
            escaped += byte;
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string FileUri(const std::string& path)
{
    return "file://" + EscapedUriPath(AbsolutePath(path));
}

std::string Md5Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

std::string TDesktopPhotograph::ThumbnailPath(TDesktopClass desktopClass) const
{
    return root + "/" + DesktopClassName(desktopClass) + "/" + Md5Name(uri);
}

std::string TDesktopPhotograph::FailurePath() const
{
    return root + "/" + kFailureFolder + "/" + Md5Name(uri);
}

TDesktopPhotograph DesktopPhotograph(const std::string& path, const std::string& cacheFolder, bool shared)
{
    if (!shared)
        return {FileUri(path), cacheFolder};
    const TPathParts parts = SplitPath(path);
    return {EscapedUriPath(parts.name), WithName(path, kSharedFolder)};
}

TPngTextList DesktopEntryText(const std::string& uri, long long mtime, long long size)
{
    return {{"Thumb::URI", uri},
            {"Thumb::MTime", std::to_string(mtime)},
            {"Thumb::Size", std::to_string(size)},
            {"Thumb::Mimetype", "image/jpeg"},
            {"Software", "Tolvaner " TOLVANER_VERSION}};
}

TPngTextList DesktopPhotographSides(int width, int height)
{
    return {{"Thumb::Image::Width", std::to_string(width)}, {"Thumb::Image::Height", std::to_string(height)}};
}

bool IsDesktopEntryFor(const std::string& path, const std::string& uri, long long mtime)
{
    const std::optional<std::map<std::string, std::string>> text = ReadPngText(path, kMaxTextChunk);
    if (!text)
        return false;
    const auto uriKey = text->find("Thumb::URI");
    const auto mtimeKey = text->find("Thumb::MTime");
    return uriKey != text->end() && uriKey->second == uri && mtimeKey != text->end() &&
           mtimeKey->second == std::to_string(mtime);
}
