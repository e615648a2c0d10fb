#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <csignal>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "files/FileReplacement.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the process saving ends by SIGKILL, as by the out-of-memory killer or a user's kill -9.
enum class KillAt { Nowhere, FileFlush, Rename };
KillAt killAt = KillAt::Nowhere;
// As on a file system that cannot make a file without a name.
bool noAnonymousFiles = false;

}  // namespace

// The system calls of saving, wrapped at link time (-Wl,--wrap).
extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __real_open(const char* path, int flags, ...);

int __wrap_fsync(int fd)
{
    if (killAt == KillAt::FileFlush)
        raise(SIGKILL);
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to)
{
    if (killAt == KillAt::Rename)
        raise(SIGKILL);
    return __real_rename(from, to);
}

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (noAnonymousFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return __real_open(path, flags, mode);
}
}

namespace {

const Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
const Bytes kNew(200000, 0x5a);

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::size_t TemporariesIn(const std::set<std::string>& names)
{
    std::size_t count = 0;
    for (const std::string& name : names)
        count += name.rfind(".tolvaner-", 0) == 0;
    return count;
}

// Saves in a process of its own that is killed at the point given; returns the signal that ended it, or 0.
int SaveKilled(const std::string& path, KillAt at)
{
    const pid_t pid = fork();
    if (pid == 0) {
        killAt = at;
        try {
            WriteFileReplacing(path, kNew);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A save killed at any point leaves the earlier file as it was; what it leaves besides is gone once the next save into
// the folder is done. While the file has no name, nothing is left at all.
TEST(KilledReplacement, LeavesNoTemporaryAfterTheNextSave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        bool anonymous;
        KillAt at;
        bool earlier;
        bool leavesNamed;  // a named temporary until the next save
    } cases[] = {
        {"killed while the new file has no name", true, KillAt::FileFlush, false, false},
        {"killed while the file to replace the earlier one has no name", true, KillAt::FileFlush, true, false},
        {"killed before renaming over the earlier file", true, KillAt::Rename, true, true},
        {"no anonymous files, killed while writing a new file", false, KillAt::FileFlush, false, true},
        {"no anonymous files, killed before renaming over the earlier file", false, KillAt::Rename, true, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.path().toStdString() + "/" + std::to_string(++number);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/photo_thumb.JPG";
        if (c.earlier)
            fixtures::WriteFileBytes(path, kEarlier);
        noAnonymousFiles = !c.anonymous;

        EXPECT_EQ(SaveKilled(path, c.at), SIGKILL);
        const std::set<std::string> left = Names(folder);
        EXPECT_EQ(TemporariesIn(left), c.leavesNamed ? 1u : 0u);
        EXPECT_EQ(left.size() - TemporariesIn(left), c.earlier ? 1u : 0u);
        if (c.earlier) {
            EXPECT_EQ(fixtures::ReadFileBytes(path), kEarlier);
        }

        WriteFileReplacing(folder + "/other_thumb.JPG", kNew);
        noAnonymousFiles = false;
        EXPECT_EQ(Names(folder), c.earlier ? (std::set<std::string>{"photo_thumb.JPG", "other_thumb.JPG"})
                                           : std::set<std::string>{"other_thumb.JPG"});
        EXPECT_EQ(fixtures::ReadFileBytes(folder + "/other_thumb.JPG"), kNew);
    }
}

// A process that holds a file of a temporary's name locked until told to let go.
class Holder {
public:
    explicit Holder(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool held = fd >= 0 && write(fd, "held", 4) == 4 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            char byte = held ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1)
                _exit(1);
            // A byte or the end of the pipe: either way the lock is let go.
            _exit(read(release_[0], &byte, 1) < 0 ? 1 : 0);
        }
        close(ready[1]);
        close(release_[0]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y') << "the holder could not make and lock " << path;
        close(ready[0]);
    }
    ~Holder() { Release(); }

    void Release()
    {
        if (pid_ <= 0)
            return;
        close(release_[1]);
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// Only a regular file of a temporary's own name that no live process holds is removed: not one a running save holds,
// nor a link, folder or pipe of such a name, nor a file whose name merely looks like one.
TEST(KilledReplacement, RemovesOnlyItsOwnUnheldTemporaries)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const std::string folder = dir.path().toStdString();
    const Bytes foreign = {'f', 'o', 'r', 'e', 'i', 'g', 'n'};
    // As a killed save leaves it.
    fixtures::WriteFileBytes(folder + "/.tolvaner-0123456789.tmp", foreign);
    const std::vector<std::string> lookAlikes = {
        ".tolvaner-0123456789.tmp~", ".tolvaner-012345678.tmp", ".tolvaner-01234567890.tmp",
        ".tolvaner-ABCDEFGHIJ.tmp",  "tolvaner-0123456789.tmp", ".tolvaner-0123456789.TMP",
        ".tolvaner-01234-6789.tmp",
    };
    for (const std::string& name : lookAlikes)
        fixtures::WriteFileBytes(folder + "/" + name, foreign);
    const std::string target = elsewhere.path().toStdString() + "/target";
    fixtures::WriteFileBytes(target, foreign);
    ASSERT_EQ(symlink(target.c_str(), (folder + "/.tolvaner-linklinkli.tmp").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/.tolvaner-dirdirdird.tmp").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder + "/.tolvaner-fifofifofi.tmp").c_str(), 0644), 0);
    Holder holder(folder + "/.tolvaner-heldbylive.tmp");

    std::set<std::string> expected(lookAlikes.begin(), lookAlikes.end());
    expected.insert({".tolvaner-linklinkli.tmp", ".tolvaner-dirdirdird.tmp", ".tolvaner-fifofifofi.tmp",
                     ".tolvaner-heldbylive.tmp", "photo_thumb.JPG"});
    WriteFileReplacing(folder + "/photo_thumb.JPG", kNew);
    EXPECT_EQ(Names(folder), expected);
    EXPECT_EQ(fixtures::ReadFileBytes(target), foreign);
    for (const std::string& name : lookAlikes)
        EXPECT_EQ(fixtures::ReadFileBytes(folder + "/" + name), foreign) << name;

    // Once its process has ended, the held one is a leftover too: the next process to save there removes it.
    holder.Release();
    EXPECT_EQ(SaveKilled(folder + "/second_thumb.JPG", KillAt::Nowhere), 0);
    expected.erase(".tolvaner-heldbylive.tmp");
    expected.insert("second_thumb.JPG");
    EXPECT_EQ(Names(folder), expected);
}

}  // namespace
