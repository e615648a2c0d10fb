#include "files/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <mutex>
#include <set>
#include <system_error>

#include "base/Exceptions.h"
#include "base/PathParts.h"
#include "base/WriteAll.h"
#include "files/StaleTemporaries.h"

namespace {

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

// Refuses, before anything is made, a path whose file could not be created or replaced. Returns the permission
// bits of an existing regular file of that name, or -1; exists tells whether anything has that name.
int CheckCreatable(const std::string& path, const std::string& directory, const std::string& name, bool& exists)
{
    if (name.empty() || name == "." || name == "..")
        throw EFCreateError(path, Reason(EISDIR));
    if (path.size() >= PATH_MAX)
        throw EFCreateError(path, Reason(ENAMETOOLONG));
    const long nameMax = pathconf(directory.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax))
        throw EFCreateError(path, Reason(ENAMETOOLONG));

    struct stat existing {};
    exists = lstat(path.c_str(), &existing) == 0;
    if (!exists) {
        // ENOENT is the usual case of a new file; a missing directory then fails at the temporary file.
        if (errno != ENOENT)
            throw EFCreateError(path, Reason(errno));
        return -1;
    }
    if (S_ISLNK(existing.st_mode))
        return -1;
    if (!S_ISREG(existing.st_mode))
        throw EFCreateError(path, S_ISDIR(existing.st_mode) ? Reason(EISDIR) : "Not a regular file");
    // A read-only file is not to be replaced. The mode bits are checked as well as access(), because access()
    // grants root everything.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(path, "The file is read-only");
    return static_cast<int>(existing.st_mode & 0777);
}

// The named temporary files in progress. A temporary is named and registered, and renamed or removed and
// unregistered, under the one lock, so that AbandonFileReplacements sees each either as a temporary to remove
// or not at all. Never destroyed: a thread may still be saving while the program exits.
struct TemporaryRegistry {
    std::mutex mutex;
    std::set<std::string> paths;
};

TemporaryRegistry& Temporaries()
{
    static TemporaryRegistry* const registry = new TemporaryRegistry;
    return *registry;
}

// The new file while it is written: anonymous (O_TMPFILE), so that a killed process leaves nothing, until its
// content is complete; named from the start where the file system has no anonymous files. It is locked from
// the start, so that no other save into the folder takes it for a killed process's leftover; holder keeps
// the lock once fd is closed, until the temporary is renamed or removed.
struct Temporary {
    int fd = -1;
    int holder = -1;
    std::string name;  // path of the named temporary; empty while there is none
};

void RemoveTemporary(Temporary& temporary)
{
    if (!temporary.name.empty()) {
        TemporaryRegistry& registry = Temporaries();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        unlink(temporary.name.c_str());
        registry.paths.erase(temporary.name);
        temporary.name.clear();
    }
    // Only now that the name is gone: nothing is ever named and unlocked at once.
    if (temporary.holder >= 0)
        close(temporary.holder);
    temporary.holder = -1;
}

// Opens a new file of a name nobody uses yet in the directory, with O_EXCL so that nothing is ever taken over.
int CreateNamedTemporary(const std::string& path, const std::string& directory, Temporary& temporary)
{
    TemporaryRegistry& registry = Temporaries();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = directory + "/" + NewTemporaryName();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            try {
                registry.paths.insert(name);
            } catch (...) {
                close(fd);
                unlink(name.c_str());
                throw EFCreateError(path);
            }
            temporary.name = name;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR)
            throw EFCreateError(path, Reason(errno));
    }
    throw EFCreateError(path, Reason(EEXIST));
}

// The mode 0666 leaves the rest to the umask, as for any new file.
Temporary CreateTemporary(const std::string& path, const std::string& directory)
{
    Temporary temporary;
    temporary.fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temporary.fd >= 0)
        flock(temporary.fd, LOCK_EX | LOCK_NB);
    else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        temporary.fd = CreateNamedTemporary(path, directory, temporary);
    else
        throw EFCreateError(path, Reason(errno));
    temporary.holder = fcntl(temporary.fd, F_DUPFD_CLOEXEC, 0);
    if (temporary.holder < 0) {
        const int error = errno;
        close(temporary.fd);
        RemoveTemporary(temporary);
        throw EFCreateError(path, Reason(error));
    }
    return temporary;
}

// Gives an anonymous file a name; 0 or the error number.
int LinkAnonymous(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != ENOENT || access("/proc/self/fd", F_OK) == 0)
        return error;
    // Without /proc; allowed to privileged processes only.
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Links the anonymous file to a new temporary name, for renaming over an existing file: a link cannot replace
// a name. Returns 0 or the error number.
int NameAnonymous(Temporary& temporary, const std::string& directory)
{
    TemporaryRegistry& registry = Temporaries();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = directory + "/" + NewTemporaryName();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        try {
            registry.paths.insert(name);
        } catch (...) {
            return ENOMEM;
        }
        const int error = LinkAnonymous(temporary.holder, name);
        if (error == 0) {
            temporary.name = name;
            return 0;
        }
        registry.paths.erase(name);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Gives the complete file its final name: a new file's name directly, where nothing had it; otherwise by
// renaming a temporary over it. Returns 0 or the error number; a temporary then stays registered.
int GiveName(Temporary& temporary, const std::string& path, const std::string& directory, bool exists)
{
    TemporaryRegistry& registry = Temporaries();
    if (temporary.name.empty() && !exists) {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        const int error = LinkAnonymous(temporary.holder, path);
        // Made meanwhile by someone else: replaced as an earlier file would be.
        if (error != EEXIST)
            return error;
    }
    if (temporary.name.empty())
        if (const int error = NameAnonymous(temporary, directory))
            return error;
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (rename(temporary.name.c_str(), path.c_str()) != 0)
        return errno;
    registry.paths.erase(temporary.name);
    temporary.name.clear();
    return 0;
}

[[noreturn]] void FailWriting(const std::string& path, Temporary& temporary, int error)
{
    if (temporary.fd >= 0)
        close(temporary.fd);
    temporary.fd = -1;
    RemoveTemporary(temporary);
    throw EWriteError(path, std::generic_category().message(error));
}

void WriteContent(const std::string& path, Temporary& temporary, const std::vector<std::uint8_t>& bytes)
{
    if (const int error = WriteAll(temporary.fd, bytes.data(), bytes.size()))
        FailWriting(path, temporary, error);
}

// Makes the rename itself durable. Some file systems cannot flush a directory (EINVAL); there is nothing more
// to do on those.
void FlushDirectory(const std::string& path, const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int result = fsync(fd);
    const int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL && error != EROFS)
        throw EWriteError(path, std::generic_category().message(error));
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, int mode)
{
    const TPathParts parts = SplitPath(path);
    const std::string& directory = parts.folder;
    bool exists = false;
    const int keptMode = CheckCreatable(path, directory, parts.name, exists);
    // What a killed save left behind; after the check, so that nothing is touched in a folder not saved into.
    RemoveStaleTemporaries(directory, Temporaries().mutex);

    Temporary temporary = CreateTemporary(path, directory);
    // Before a byte is written, so that the content is never readable by more than mode allows.
    if (mode >= 0 && fchmod(temporary.fd, static_cast<mode_t>(mode)) != 0)
        FailWriting(path, temporary, errno);
    // Best effort: a file that could not take over the old permissions still gets the usual ones.
    if (mode < 0 && keptMode >= 0)
        static_cast<void>(fchmod(temporary.fd, static_cast<mode_t>(keptMode)));

    WriteContent(path, temporary, bytes);
    if (fsync(temporary.fd) != 0)
        FailWriting(path, temporary, errno);
    const int closed = close(temporary.fd);
    temporary.fd = -1;
    if (closed != 0)
        FailWriting(path, temporary, errno);

    if (const int error = GiveName(temporary, path, directory, exists)) {
        RemoveTemporary(temporary);
        if (error == ENOSPC || error == EDQUOT || error == EIO)
            throw EWriteError(path, std::generic_category().message(error));
        throw EFCreateError(path, Reason(error));
    }
    RemoveTemporary(temporary);
    FlushDirectory(path, directory);
}

void AbandonFileReplacements()
{
    TemporaryRegistry& registry = Temporaries();
    // Taken for good: no temporary is made or renamed after this.
    registry.mutex.lock();
    for (const std::string& temporary : registry.paths)
        unlink(temporary.c_str());
}

void MakeFoldersOf(const std::string& path, int mode)
{
    const TPathParts parts = SplitPath(path);
    const std::string& folder = parts.folder;
    if (parts.name == path || folder == "/")
        return;
    // Each folder on the way from the top, so that the first one missing is made first; another job may make
    // the same folder at the same moment, which is as good.
    for (std::string::size_type end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string step = folder.substr(0, end);
        if (mkdir(step.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            const int error = errno;
            struct stat status {};
            if (stat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                throw EFCreateError(path, std::generic_category().message(error));
        }
        if (end == std::string::npos)
            break;
    }
    // mkdir leaves a link alone, also one that points nowhere or to itself: following it says why it is no folder.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        throw EFCreateError(path, std::generic_category().message(errno));
    if (!S_ISDIR(status.st_mode))
        throw EFCreateError(path, std::generic_category().message(ENOTDIR));
}
