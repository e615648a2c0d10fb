#include "imaging/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "base/Exceptions.h"

namespace {

std::mutex faultMutex;
FileWriteStep faultStep = FileWriteStep::Write;
int faultCallsLeft = 0;
int faultError = 0;

// Whether a fault that a test planned hits this call of step; errno then holds its error.
bool Faulted(FileWriteStep step)
{
    int error = 0;
    {
        const std::lock_guard<std::mutex> lock(faultMutex);
        if (faultError == 0 || step != faultStep || --faultCallsLeft > 0)
            return false;
        error = faultError;
        faultError = 0;
    }
    errno = error;
    return true;
}

// A file-size limit (RLIMIT_FSIZE) would otherwise end the whole process with SIGXFSZ in the middle of a
// write. Ignored, the write fails with EFBIG instead, and the user is told and keeps the program.
void IgnoreFileSizeSignal()
{
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    static_cast<void>(ignored);
}

std::string DirectoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

std::string NameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Refuses, before anything is made, a path whose file could not be created or replaced. Returns the permission
// bits of an existing regular file of that name, or -1.
int CheckCreatable(const std::string& path, const std::string& directory, const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        throw EFCreateError(path, Reason(EISDIR));
    if (path.size() >= PATH_MAX)
        throw EFCreateError(path, Reason(ENAMETOOLONG));
    const long nameMax = pathconf(directory.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax))
        throw EFCreateError(path, Reason(ENAMETOOLONG));

    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0) {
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
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(path, "The file is read-only");
    return static_cast<int>(existing.st_mode & 0777);
}

// The temporary files in progress. A temporary is created and registered, and renamed or removed and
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

void RemoveTemporary(const std::string& temporary)
{
    TemporaryRegistry& registry = Temporaries();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    unlink(temporary.c_str());
    registry.paths.erase(temporary);
}

// Opens a new file of a name nobody uses yet in the directory, with O_EXCL so that nothing is ever taken over.
// The mode 0666 leaves the rest to the umask, as for any new file.
int CreateTemporary(const std::string& path, const std::string& directory, std::string& temporary)
{
    TemporaryRegistry& registry = Temporaries();
    std::random_device random;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 10; ++i)
            suffix += digits[random() % 36];
        temporary = directory + "/.tolvaner-" + suffix + ".tmp";
        const std::lock_guard<std::mutex> lock(registry.mutex);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            try {
                registry.paths.insert(temporary);
            } catch (...) {
                close(fd);
                unlink(temporary.c_str());
                throw EFCreateError(path);
            }
            return fd;
        }
        if (errno != EEXIST && errno != EINTR)
            throw EFCreateError(path, Reason(errno));
    }
    throw EFCreateError(path, Reason(EEXIST));
}

// Returns 0, or the error number of a failed rename; the temporary then stays registered.
int RenameTemporary(const std::string& temporary, const std::string& path)
{
    TemporaryRegistry& registry = Temporaries();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (Faulted(FileWriteStep::Rename) || rename(temporary.c_str(), path.c_str()) != 0)
        return errno;
    registry.paths.erase(temporary);
    return 0;
}

[[noreturn]] void FailWriting(const std::string& path, const std::string& temporary, int fd, int error)
{
    if (fd >= 0)
        close(fd);
    RemoveTemporary(temporary);
    throw EWriteError(path, std::generic_category().message(error));
}

void WriteAll(const std::string& path, const std::string& temporary, int fd, const std::vector<std::uint8_t>& bytes)
{
    // Bounded chunks: Linux writes at most about 2 GiB in one call anyway.
    constexpr std::size_t kChunk = std::size_t(1) << 30;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t wanted = bytes.size() - done < kChunk ? bytes.size() - done : kChunk;
        const ssize_t written = Faulted(FileWriteStep::Write) ? -1 : write(fd, bytes.data() + done, wanted);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            FailWriting(path, temporary, fd, errno);
        }
        if (written == 0)
            FailWriting(path, temporary, fd, EIO);
        done += static_cast<std::size_t>(written);
    }
}

// Makes the rename itself durable. Some file systems cannot flush a directory (EINVAL); there is nothing more
// to do on those.
void FlushDirectory(const std::string& path, const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int result = Faulted(FileWriteStep::Sync) ? -1 : fsync(fd);
    const int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL && error != EROFS)
        throw EWriteError(path, std::generic_category().message(error));
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    IgnoreFileSizeSignal();
    const std::string directory = DirectoryOf(path);
    const int keptMode = CheckCreatable(path, directory, NameOf(path));

    std::string temporary;
    int fd = CreateTemporary(path, directory, temporary);
    // Best effort: a file that could not take over the old permissions still gets the usual ones.
    if (keptMode >= 0)
        static_cast<void>(fchmod(fd, static_cast<mode_t>(keptMode)));

    WriteAll(path, temporary, fd, bytes);
    if (Faulted(FileWriteStep::Sync) || fsync(fd) != 0)
        FailWriting(path, temporary, fd, errno);
    const int closed = close(fd) != 0 || Faulted(FileWriteStep::Close) ? -1 : 0;
    fd = -1;
    if (closed != 0)
        FailWriting(path, temporary, fd, errno);

    if (const int error = RenameTemporary(temporary, path)) {
        RemoveTemporary(temporary);
        if (error == ENOSPC || error == EDQUOT || error == EIO)
            throw EWriteError(path, std::generic_category().message(error));
        throw EFCreateError(path, Reason(error));
    }
    FlushDirectory(path, directory);
}

void SetFileWriteFaultForTesting(FileWriteStep step, int nth, int error)
{
    const std::lock_guard<std::mutex> lock(faultMutex);
    faultStep = step;
    faultCallsLeft = nth;
    faultError = error;
}

void AbandonFileReplacements()
{
    TemporaryRegistry& registry = Temporaries();
    // Taken for good: no temporary is made or renamed after this.
    registry.mutex.lock();
    for (const std::string& temporary : registry.paths)
        unlink(temporary.c_str());
}
