#include "files/StaleTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <tuple>

namespace {

const char kPrefix[] = ".tolvaner-";
const char kSuffix[] = ".tmp";
constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;
constexpr std::size_t kRandomSize = 10;
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Folders looked through lately, by path and identity (a folder removed and made again under the same name is
// another folder), and by process: a forked child has a copy of its parent's memory, not its past.
using FolderKey = std::tuple<std::string, dev_t, ino_t, pid_t>;

// Whether directory is due to be looked through, and if so marks it as looked through now.
bool Due(const std::string& directory, const struct stat& status)
{
    static std::mutex mutex;
    // Never destroyed: a thread may still be saving while the program exits.
    static auto* const swept = new std::map<FolderKey, std::chrono::steady_clock::time_point>;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex);
    auto& last = (*swept)[FolderKey(directory, status.st_dev, status.st_ino, getpid())];
    if (last != std::chrono::steady_clock::time_point() && now - last < std::chrono::minutes(1))
        return false;
    last = now;
    return true;
}

// Opens a regular file without following a link and without waiting on anything; -1 otherwise.
int OpenRegular(int folder, const char* name)
{
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A temporary that keeps a write-only file's permission bits cannot be opened for reading.
    if (fd < 0 && errno == EACCES)
        fd = openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes the temporary name in folder if no process holds it, and only if the name still belongs to the file
// whose lock was taken.
void RemoveIfStale(int folder, const char* name)
{
    const int fd = OpenRegular(folder, name);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
        fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        unlinkat(folder, name, 0);
    close(fd);
}

}  // namespace

bool IsTemporaryName(const std::string& name)
{
    if (name.size() != kPrefixSize + kRandomSize + kSuffixSize || name.compare(0, kPrefixSize, kPrefix) != 0 ||
        name.compare(kPrefixSize + kRandomSize, kSuffixSize, kSuffix) != 0)
        return false;
    for (std::size_t i = kPrefixSize; i < kPrefixSize + kRandomSize; ++i)
        if (!IsDigit(name[i]))
            return false;
    return true;
}

std::string NewTemporaryName()
{
    std::random_device random;
    std::string name = kPrefix;
    for (std::size_t i = 0; i < kRandomSize; ++i)
        name += kDigits[random() % 36];
    return name + kSuffix;
}

void RemoveStaleTemporaries(const std::string& directory, std::mutex& creating)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    struct stat status {};
    if (!dir || fstat(dirfd(dir.get()), &status) != 0 || !Due(directory, status))
        return;
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const std::lock_guard<std::mutex> lock(creating);
        RemoveIfStale(dirfd(dir.get()), entry->d_name);
    }
}
