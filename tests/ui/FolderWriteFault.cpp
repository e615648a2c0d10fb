/*
 * Makes one call among the program's write, fsync, close, rename and linkat fail on purpose. The
 * __wrap_ functions receive these calls and pass them on to the __real_ ones. A FolderWriteFault
 * object arms a single process-wide Fault. Each wrapper asks Strikes whether its call is the armed
 * step for a path in the folder. The nth such call fails with the stored error and disarms the
 * fault. The destructor disarms it too, and Struck reports whether it fired. One mutex guards the
 * shared state, because wrapped calls can come from any thread.
 */
#include "FolderWriteFault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// error is zero while no fault waits. Strikes clears it when the fault fires, so each arming fails
// at most one call.
struct Fault {
    std::mutex mutex;
    std::string folder;  // empty: no fault set
    FolderWriteFault::Step step = FolderWriteFault::Write;
    int callsLeft = 0;
    int error = 0;
    bool struck = false;
};

Fault& TheFault()
{
    // A function-local static is built on its first use, so a wrapped call made before any fault
    // is set still finds a valid, disarmed Fault.
    static Fault fault;
    return fault;
}

bool InFolder(const std::string& folder, const std::string& path)
{
    // Matches whole path components only: with folder "/t/a", both "/t/a" and "/t/a/x" match, but
    // "/t/ab" does not.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Where an open descriptor leads (a file without a name reads as "<folder>/#123 (deleted)").
std::string PathOf(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // readlink does not end the text with a null, so the length given builds the string. A failed
    // lookup gives an empty path, which matches no set folder.
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool OpenForWriting(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    // O_ACCMODE masks the access bits, so both O_WRONLY and O_RDWR count as writing.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool IsFolder(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Absolute(const char* path)
{
    // A relative rename target is joined to the working directory, so it can be compared with the
    // folder that realpath resolved. If getcwd fails, the path stays as given.
    if (path[0] == '/')
        return path;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : std::string(path);
}

// Whether this call of step is the one to fail; errno then holds the error. `where` is asked only while a fault
// of this step waits, so that other calls cost nothing.
template <typename Where>
bool Strikes(FolderWriteFault::Step step, Where where)
{
    Fault& fault = TheFault();
    int error = 0;
    {
        const std::lock_guard<std::mutex> lock(fault.mutex);
        // Counts only matching calls. With nth 3, the first two calls leave callsLeft at 2 and
        // then 1, and the third brings it to 0 and strikes. An nth of 1 or less strikes at the
        // first match.
        if (fault.error == 0 || fault.step != step || !where(fault.folder) || --fault.callsLeft > 0)
            return false;
        error = fault.error;
        fault.error = 0;
        fault.struck = true;
    }
    // errno is set last, after the lock is released, so nothing runs between it and the wrapper's
    // return of -1.
    errno = error;
    return true;
}

bool WritingFileIn(int fd, const std::string& folder)
{
    return OpenForWriting(fd) && InFolder(folder, PathOf(fd));
}

}  // namespace

extern "C" {

ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);

ssize_t __wrap_write(int fd, const void* data, size_t size)
{
    if (Strikes(FolderWriteFault::Write, [&](const std::string& folder) { return WritingFileIn(fd, folder); }))
        return -1;
    return __real_write(fd, data, size);
}

int __wrap_fsync(int fd)
{
    if (Strikes(FolderWriteFault::Sync, [&](const std::string& folder) {
            return (OpenForWriting(fd) || IsFolder(fd)) && InFolder(folder, PathOf(fd));
        }))
        return -1;
    return __real_fsync(fd);
}

int __wrap_close(int fd)
{
    bool ours = false;
    {
        Fault& fault = TheFault();
        const std::lock_guard<std::mutex> lock(fault.mutex);
        // Decides before closing, because once the descriptor is closed /proc no longer shows
        // where it led. The file really is closed, and only the result reports a failure.
        ours = fault.error != 0 && fault.step == FolderWriteFault::Close && WritingFileIn(fd, fault.folder);
    }
    const int result = __real_close(fd);
    if (ours && Strikes(FolderWriteFault::Close, [](const std::string&) { return true; }))
        return -1;
    return result;
}

int __wrap_rename(const char* from, const char* to)
{
    if (Strikes(FolderWriteFault::Rename, [&](const std::string& folder) { return InFolder(folder, Absolute(to)); }))
        return -1;
    return __real_rename(from, to);
}

int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    // Only a target given relative to the working directory is checked, since Absolute resolves
    // against that and nothing else.
    if (toFolder == AT_FDCWD &&
        Strikes(FolderWriteFault::Rename, [&](const std::string& folder) { return InFolder(folder, Absolute(to)); }))
        return -1;
    return __real_linkat(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"

FolderWriteFault::FolderWriteFault(const std::string& folder, Step step, int nth, int error)
{
    Fault& fault = TheFault();
    // The folder is resolved, as the /proc links are, so the two compare. A folder that cannot be
    // resolved is kept as given.
    char* real = realpath(folder.c_str(), nullptr);
    const std::lock_guard<std::mutex> lock(fault.mutex);
    fault.folder = real ? real : folder;
    std::free(real);
    fault.step = step;
    fault.callsLeft = nth;
    fault.error = error;
    fault.struck = false;
}

FolderWriteFault::~FolderWriteFault()
{
    Fault& fault = TheFault();
    const std::lock_guard<std::mutex> lock(fault.mutex);
    fault.folder.clear();
    fault.error = 0;
}

bool FolderWriteFault::Struck() const
{
    Fault& fault = TheFault();
    const std::lock_guard<std::mutex> lock(fault.mutex);
    return fault.struck;
}
