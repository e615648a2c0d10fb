#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <set>
#include <system_error>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "base/PathParts.h"
#include "cli/ThumbnailTarget.h"
#include "files/PhotoFiles.h"

namespace {

void Fail(TPhotoList& list, const std::string& path, std::exception_ptr error)
{
    list.failures.push_back({path, ShownExceptionText(error).value_or(""), ExceptionDetail(error)});
}

// The whole content of a list of names; standard input for "-". Raises EFOpenError or EReadError.
std::string ReadList(const std::string& path)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(path, std::generic_category().message(errno));
    std::string content;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    const int error = count < 0 ? errno : 0;
    if (!standardInput)
        close(fd);
    if (error == EISDIR)
        throw EFOpenError(path, std::generic_category().message(error));
    if (error != 0)
        throw EReadError(std::generic_category().message(error));
    return content;
}

// The folders of a path below its FOLDER ("b/c" of "b/c/x.jpg"), where its thumbnail goes below --output-dir.
std::string SubfolderOf(const std::string& below)
{
    const TPathParts parts = SplitPath(below);
    return parts.name == below ? std::string() : parts.folder;
}

std::string ThumbnailOf(const TListedPhoto& photo, const ThumbOptions& options, const TThumbnailBox& size)
{
    return ThumbnailTarget(photo.path, SubfolderOf(photo.below), options.outputDir, options.namePattern, size);
}

void AddList(TPhotoList& list, const std::string& path, const ThumbOptions& options,
             const std::optional<TFileIdentity>& leftOut)
{
    std::string content;
    try {
        content = ReadList(path);
    } catch (...) {
        return Fail(list, path, std::current_exception());
    }
    const char separator = options.nullSeparated ? '\0' : '\n';
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find(separator, start);
        if (end == std::string::npos)
            end = content.size();
        const std::string name = content.substr(start, end - start);
        // The system would open the name up to its NUL, while the thumbnail would be named after the rest.
        if (name.find('\0') != std::string::npos)
            Fail(list, name,
                 std::make_exception_ptr(
                     EFOpenError(name, "The name contains a NUL byte; use -0 for NUL-separated lists")));
        else if (!name.empty())
            AddPhotographsFor(list, name, options.recursive, leftOut);
        start = end + 1;
    }
}

// Leaves out each file found in a folder that is the thumbnail of another listed file, as an earlier run made
// it. Its own thumbnail, by a pattern that keeps the name, is still a photograph: making it is refused later.
void LeaveOutThumbnails(TPhotoList& list, const ThumbOptions& options)
{
    // Each photograph's thumbnails, one per size.
    std::vector<std::set<TFileIdentity>> thumbnails(list.photos.size());
    std::set<TFileIdentity> existing;
    for (std::size_t i = 0; i < list.photos.size(); ++i) {
        for (const TThumbnailBox& size : options.sizes) {
            if (const std::optional<TFileIdentity> thumbnail =
                    EntryIdentityOf(ThumbnailOf(list.photos[i], options, size))) {
                thumbnails[i].insert(*thumbnail);
                existing.insert(*thumbnail);
            }
        }
    }
    if (existing.empty())
        return;
    std::vector<TListedPhoto> kept;
    for (std::size_t i = 0; i < list.photos.size(); ++i) {
        if (!list.photos[i].below.empty()) {
            const std::optional<TFileIdentity> self = IdentityOf(list.photos[i].path);
            if (self && existing.count(*self) > 0 && thumbnails[i].count(*self) == 0)
                continue;
        }
        kept.push_back(std::move(list.photos[i]));
    }
    list.photos = std::move(kept);
}

}  // namespace

FileList ListFiles(const ThumbOptions& options)
{
    // Not there yet: then nothing below it can be listed either.
    const std::optional<TFileIdentity> output =
        options.outputDir.empty() ? std::nullopt : IdentityOf(options.outputDir);
    TPhotoList list;
    for (const ThumbSource& source : options.sources) {
        if (source.kind == ThumbSource::List)
            AddList(list, source.path, options, output);
        else
            AddPhotographsFor(list, source.path, options.recursive, output);
    }
    FileList files;
    files.files.reserve(list.photos.size() * options.sizes.size());
    if (options.desktopCache) {
        // The cache is no folder of photographs: nothing listed is a thumbnail of the run's.
        const DesktopCacheOptions& cache = *options.desktopCache;
        for (const TListedPhoto& photo : list.photos) {
            const TDesktopPhotograph entry = DesktopPhotograph(photo.path, cache.folder, cache.shared);
            for (const TDesktopClass desktopClass : cache.classes)
                files.files.push_back({photo.path, entry.ThumbnailPath(desktopClass),
                                       TThumbnailBox::Longer(DesktopClassSize(desktopClass))});
        }
        files.failures = std::move(list.failures);
        return files;
    }
    LeaveOutThumbnails(list, options);
    for (const TListedPhoto& photo : list.photos)
        for (const TThumbnailBox& size : options.sizes)
            files.files.push_back({photo.path, ThumbnailOf(photo, options, size), size});
    files.failures = std::move(list.failures);
    return files;
}
