#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The desktop's thumbnail cache, as file managers and image viewers share it (the freedesktop.org Thumbnail
// Managing Standard): the one place that knows its folders, names, keys and when an entry is still good.

// The sizes a desktop asks for, each a folder of its own.
enum class TDesktopClass { Normal, Large, XLarge, XXLarge };

// "normal", "large", "x-large", "xx-large".
const char* DesktopClassName(TDesktopClass desktopClass);
// The longest side of its thumbnails: 128, 256, 512, 1024.
int DesktopClassSize(TDesktopClass desktopClass);
std::optional<TDesktopClass> DesktopClassNamed(const std::string& name);

// The user's thumbnails folder: $XDG_CACHE_HOME/thumbnails when that is an absolute path, otherwise
// $HOME/.cache/thumbnails (the password database's home without HOME); empty when there is no home either.
std::string DesktopCacheFolder();

// A path as a URI's path: every byte percent-encoded ("%20", upper-case hex) except letters, digits, '/' and
// -._~!$&'()*+,=:@, as GLib escapes a file name (g_filename_to_uri).
std::string EscapedUriPath(const std::string& path);
// The file URI of a path, made absolute against the working folder and without ".", ".." and doubled '/' (links
// are not followed): "file:///home/me/My%20Photos/a.jpg".
std::string FileUri(const std::string& path);
// The MD5 digest of the bytes in lower-case hex: 32 digits.
std::string Md5Hex(const std::string& bytes);

// A photograph as the cache knows it: the URI its entries are for, and where they go.
struct TDesktopPhotograph {
    // Thumb::URI: the file URI; in a shared repository the escaped name alone, since the folder's own path differs
    // from one machine (or mount) to another.
    std::string uri;
    // The folder of the classes' folders: the user's thumbnails folder, or .sh_thumbnails beside the photograph.
    std::string root;

    // root/<class>/<md5 of uri>.png
    std::string ThumbnailPath(TDesktopClass desktopClass) const;
    // root/fail/tolvaner-thumb-<version>/<md5 of uri>.png: our own record that the photograph cannot be made, which
    // keeps later runs from trying again until it changes. Other programs keep their own.
    std::string FailurePath() const;
};

// The photograph at path in the user's cache folder cacheFolder (DesktopCacheFolder), or with shared in the shared
// repository beside it.
TDesktopPhotograph DesktopPhotograph(const std::string& path, const std::string& cacheFolder, bool shared);

using TPngTextList = std::vector<std::pair<std::string, std::string>>;

// The keys of every entry of a photograph, its thumbnails and its failure record alike: Thumb::URI, Thumb::MTime
// (whole seconds), Thumb::Size (bytes), Thumb::Mimetype and Software.
TPngTextList DesktopEntryText(const std::string& uri, long long mtime, long long size);
// The keys a thumbnail adds: the photograph's sides as it is shown (turned upright).
TPngTextList DesktopPhotographSides(int width, int height);

// Whether the PNG file at path is a whole entry for uri at mtime (its Thumb::URI and Thumb::MTime say so): what
// a reader of the cache takes as good. A missing, damaged or foreign file is not.
bool IsDesktopEntryFor(const std::string& path, const std::string& uri, long long mtime);

// The permission bits of the user's entries and of the folders made for them: for the user alone, since a
// thumbnail shows what its photograph does.
inline constexpr int kDesktopFileMode = 0600;
inline constexpr int kDesktopFolderMode = 0700;
