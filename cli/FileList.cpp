#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <set>
#include <system_error>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "files/PhotoFiles.h"

namespace {

void Fail(FileList& list, const std::string& path, std::exception_ptr error)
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

void AddList(FileList& list, const std::string& path, bool recursive, bool nullSeparated)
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
            AddPhotographsFor(list, content.substr(start, end - start), recursive);
        start = end + 1;
    }
}

// Leaves out each file found in a folder whose path is, by the pattern, the thumbnail of another file found there.
void LeaveOutEarlierThumbnails(FileList& list, const std::string& pattern)
{
    const auto thumbnailOf = [&pattern](const std::string& file) {
        const std::string::size_type slash = file.rfind('/');
        return file.substr(0, slash + 1) + ThumbnailFileName(file.substr(slash + 1), pattern);
    };
    std::set<std::string> earlier;
    for (std::size_t i = 0; i < list.files.size(); ++i)
        if (!list.below[i].empty())
            earlier.insert(thumbnailOf(list.files[i]));
    FileList kept;
    kept.failures = std::move(list.failures);
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        const std::string& file = list.files[i];
        // Its own thumbnail, by a pattern that keeps the name, is still a photograph.
        if (!list.below[i].empty() && earlier.count(file) > 0 && thumbnailOf(file) != file)
            continue;
        kept.files.push_back(file);
        kept.below.push_back(list.below[i]);
    }
    list = std::move(kept);
}

}  // namespace

FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated,
                   const std::string& namePattern, bool besideSources)
{
    FileList list;
    for (const ThumbSource& source : sources) {
        if (source.kind == ThumbSource::List)
            AddList(list, source.path, recursive, nullSeparated);
        else
            AddPhotographsFor(list, source.path, recursive);
    }
    if (besideSources && namePattern != kDefaultNamePattern)
        LeaveOutEarlierThumbnails(list, namePattern);
    return list;
}
