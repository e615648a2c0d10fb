#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <string>
#include <thread>
#include <vector>

#include "JpegFixtures.h"
#include "files/FileReplacement.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum Outcome {
    kCaughtInProgress = 10,  // the temporary was removed, the earlier file kept
    kRenamedFirst = 11,      // the new file was complete before the abandonment
    kTemporaryLeft = 12,
    kFileDamaged = 13,
    kNeverSeen = 14,
};

std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind(".tolvaner-", 0) == 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Whether this process has a file open that was made in folder without a name (O_TMPFILE): the kernel shows
// it as "folder/#inode (deleted)".
bool AnonymousFileOpen(const std::string& folder)
{
    bool found = false;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
            found =
                found || (size > 0 && std::string(target, static_cast<std::size_t>(size)).rfind(folder + "/#", 0) == 0);
        }
        closedir(dir);
    }
    return found;
}

// In a process of its own, as abandoning is for good: a thread saves a large file over an earlier one; as soon
// as its temporary file shows (named, or open without a name), the replacements are abandoned.
Outcome AbandonWhileSaving(const std::string& folder, std::size_t size)
{
    const std::string path = folder + "/photo_thumb.JPG";
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    fixtures::WriteFileBytes(path, earlier);
    const Bytes bytes(size, 0x5a);
    const pid_t pid = fork();
    if (pid == 0) {
        std::thread saving([&] { WriteFileReplacing(path, bytes); });
        saving.detach();
        bool seen = false;
        for (long tries = 0; !seen && tries < 10000000; ++tries)
            seen =
                !Temporaries(folder).empty() || AnonymousFileOpen(folder) || fixtures::ReadFileBytes(path) != earlier;
        AbandonFileReplacements();
        if (!seen)
            _exit(kNeverSeen);
        if (!Temporaries(folder).empty())
            _exit(kTemporaryLeft);
        const Bytes now = fixtures::ReadFileBytes(path);
        _exit(now == earlier ? kCaughtInProgress : now == bytes ? kRenamedFirst : kFileDamaged);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return static_cast<Outcome>(WEXITSTATUS(status));
}

// Abandoning removes a temporary file in progress and keeps it from being renamed over the earlier file; a
// file renamed before is complete. Tried until a save is caught in progress at least once.
TEST(AbandonFileReplacements, RemovesTheTemporaryAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int caught = 0;
    for (int attempt = 0; attempt < 20 && caught < 3; ++attempt) {
        const Outcome outcome = AbandonWhileSaving(dir.path().toStdString(), std::size_t(8) << 20);
        ASSERT_TRUE(outcome == kCaughtInProgress || outcome == kRenamedFirst) << "outcome " << outcome;
        caught += outcome == kCaughtInProgress;
        EXPECT_TRUE(Temporaries(dir.path().toStdString()).empty());
    }
    EXPECT_GE(caught, 3) << "no save was caught in progress";
}

}  // namespace
