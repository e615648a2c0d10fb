#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "imaging/PhotoFiles.h"
#include "base/ExceptionText.h"
#include "base/Exceptions.h"

namespace {

void Fail(FileList& list, const std::string& path, std::exception_ptr error)
{
    list.failures.push_back({path, ShownExceptionText(error).value_or("")});
}

// The whole content of a list of names; standard input for "-". Raises EFOpenError or EReadError.
std::string ReadList(const std::string& path)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(path);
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
        throw EFOpenError(path);
    if (error != 0)
        throw EReadError();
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

}  // namespace

FileList ListFiles(const std::vector<ThumbSource>& sources, bool recursive, bool nullSeparated)
{
    FileList list;
    for (const ThumbSource& source : sources) {
        if (source.kind == ThumbSource::List)
            AddList(list, source.path, recursive, nullSeparated);
        else
            AddPhotographsFor(list, source.path, recursive);
    }
    return list;
}
