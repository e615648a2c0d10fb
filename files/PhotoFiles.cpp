#include "files/PhotoFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "files/ThumbnailName.h"

namespace {

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// ASCII only: a photograph's extension is plain ASCII, and the C locale's tolower never touches other bytes.
std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Lists one folder; returns false when it cannot be opened or entered (listed, but no entry can be looked at).
// An entry that cannot be looked at for another reason is unreadable itself where it may count: a photograph's
// name, or with recursive anything, which may be a folder.
bool Scan(const std::string& folder, bool recursive, const std::optional<TFileIdentity>& leftOut, TPhotoFolder& found)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    // Relative to the folder, so that a path longer than the system takes is still looked at; opening it later
    // then fails with a failure of its own instead of the file being left out unsaid.
    const int at = dirfd(dir.get());
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = Join(folder, name);
        struct stat own {};
        if (fstatat(at, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EACCES)
                return false;
            // ENOENT: gone since it was listed.
            if (errno != ENOENT && (recursive || IsPhotoFileName(name)))
                found.unreadable.push_back({path, errno});
            continue;
        }
        if (S_ISDIR(own.st_mode)) {
            if (recursive && !(leftOut && *leftOut == IdentityOf(own)))
                folders.push_back(path);
            continue;
        }
        if (!IsPhotoFileName(name))
            continue;
        if (S_ISREG(own.st_mode)) {
            found.files.push_back(path);
            continue;
        }
        if (!S_ISLNK(own.st_mode))
            continue;
        struct stat target {};
        if (fstatat(at, name.c_str(), &target, 0) == 0) {
            if (S_ISREG(target.st_mode))
                found.files.push_back(path);
        } else if (errno != ENOENT) {
            // A dangling link is no photograph; one that cannot be followed for another reason is one unread.
            found.unreadable.push_back({path, errno});
        }
    }
    dir.reset();
    for (const std::string& sub : folders)
        if (!Scan(sub, recursive, leftOut, found))
            found.unreadable.push_back({sub, errno});
    return true;
}

}  // namespace

bool IsPhotoFileName(const std::string& name)
{
    if (IsDefaultThumbnailName(name))
        return false;
    const std::string lower = AsciiLower(name);
    for (const char* extension : {".jpg", ".jpeg", ".jpe", ".jfif"})
        if (EndsWith(lower, extension))
            return true;
    return false;
}

TPhotoFolder PhotoFilesIn(const std::string& folder, bool recursive, const std::optional<TFileIdentity>& leftOut)
{
    TPhotoFolder found;
    if (!Scan(folder, recursive, leftOut, found))
        throw EFOpenError(folder, std::generic_category().message(errno));
    std::sort(found.files.begin(), found.files.end());
    std::sort(found.unreadable.begin(), found.unreadable.end());
    return found;
}

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TPhotoFolder PhotographsFor(const std::string& path, bool recursive, const std::optional<TFileIdentity>& leftOut)
{
    if (IsFolder(path))
        return PhotoFilesIn(path, recursive, leftOut);
    TPhotoFolder itself;
    itself.files.push_back(path);
    return itself;
}

void AddPhotographsFor(TPhotoList& list, const std::string& path, bool recursive,
                       const std::optional<TFileIdentity>& leftOut)
{
    const auto fail = [&list](const std::string& failed, std::exception_ptr error) {
        list.failures.push_back({failed, ShownExceptionText(error).value_or(""), ExceptionDetail(error)});
    };
    try {
        const TPhotoFolder folder = PhotographsFor(path, recursive, leftOut);
        // A folder's files are its path, a '/' (unless it ends in one) and what lies below.
        const std::string::size_type start = !path.empty() && path.back() == '/' ? path.size() : path.size() + 1;
        for (const std::string& file : folder.files)
            list.photos.push_back({file, file == path ? std::string() : file.substr(start)});
        for (const TUnreadable& unreadable : folder.unreadable)
            fail(unreadable.path, std::make_exception_ptr(
                                      EFOpenError(unreadable.path, std::generic_category().message(unreadable.error))));
    } catch (...) {
        fail(path, std::current_exception());
    }
}
