#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <set>
#include <system_error>

#include "imaging/PhotoFiles.h"
#include "base/ExceptionText.h"
#include "base/Exceptions.h"

namespace {

void Fail(FileList& list, const std::string& path, std::exception_ptr error)
{
    const std::string detail = ExceptionDetail(error);
    list.failures.push_back({path, ShownExceptionText(error).value_or("") + (detail.empty() ? "" : " " + detail)});
}

// thumbnails: the name pattern of the thumbnails beside the photographs, or empty when they go elsewhere.
void AddOperand(FileList& list, const std::string& path, bool recursive, const std::string& thumbnails)
{
    try {
        const TPhotoFolder folder = PhotographsFor(path, recursive);
        std::set<std::string> earlier;
        if (!thumbnails.empty())
            for (const std::string& file : folder.files) {
                const std::string::size_type slash = file.rfind('/');
                if (file != path)
                    earlier.insert(file.substr(0, slash + 1) + ThumbnailFileName(file.substr(slash + 1), thumbnails));
            }
        // A folder's files are its path, a '/' (unless it ends in one) and what lies below.
        const std::string::size_type below = !path.empty() && path.back() == '/' ? path.size() : path.size() + 1;
        for (const std::string& file : folder.files) {
            const std::string::size_type slash = file.rfind('/');
            // Its own thumbnail, by a pattern that keeps the name, is still a photograph.
            if (earlier.count(file) > 0 &&
                file != file.substr(0, slash + 1) + ThumbnailFileName(file.substr(slash + 1), thumbnails))
                continue;
            const bool deeper = file != path && slash != std::string::npos && slash > below;
            list.files.push_back(file);
            list.subfolders.push_back(deeper ? file.substr(below, slash - below) : std::string());
        }
        for (const std::string& unreadable : folder.unreadable)
            Fail(list, unreadable, std::make_exception_ptr(EFOpenError(unreadable)));
    } catch (...) {
        Fail(list, path, std::current_exception());
    }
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

void AddList(FileList& list, const std::string& path, bool recursive, bool nullSeparated,
             const std::string& thumbnails)
{
    std::string content;
    try {
        content = ReadList(path);
    } catch (...) {
        return Fail(list, path, std::current_exception());
    }
    const char separator = nullSeparated ? '\0' : '\n';
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find(separator, start);
        if (end == std::string::npos)
            end = content.size();
        if (end > start)
            AddOperand(list, content.substr(start, end - start), recursive, thumbnails);
        start = end + 1;
    }
}

}  // namespace

FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated,
                   const std::string& namePattern, bool besideSources)
{
    const std::string thumbnails = besideSources && namePattern != kDefaultNamePattern ? namePattern : "";
    FileList list;
    for (const ThumbSource& source : sources) {
        if (source.kind == ThumbSource::List)
            AddList(list, source.path, recursive, nullSeparated, thumbnails);
        else
            AddOperand(list, source.path, recursive, thumbnails);
    }
    return list;
}
