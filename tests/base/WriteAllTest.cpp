#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "base/WriteAll.h"

namespace {

// Under a file-size limit the write that crosses it comes back short, with what fitted written; the next one fails
// with EFBIG. Run in a child, so that the limit stays there.
TEST(WriteAll, GoesOnAfterAShortWriteUntilAWriteFails)
{
    char name[] = "/tmp/write-all-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const std::string text(5000, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WriteAll(fd, text.data(), text.size()) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "EFBIG after the short write";
    struct stat written {};
    ASSERT_EQ(fstat(fd, &written), 0);
    EXPECT_EQ(written.st_size, 1000) << "what fitted is written";
    close(fd);

    // Without a limit everything is written, in as many calls as it takes.
    const int whole = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    ASSERT_GE(whole, 0);
    const std::string large(3 << 20, 'y');
    EXPECT_EQ(WriteAll(whole, large.data(), large.size()), 0);
    ASSERT_EQ(fstat(whole, &written), 0);
    EXPECT_EQ(written.st_size, static_cast<off_t>(large.size()));
    close(whole);
}

TEST(WriteAll, ReturnsTheErrorOfTheWriteThatFailed)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(WriteAll(ends[1], "x", 1), EPIPE);
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_EQ(WriteAll(-1, "x", 1), EBADF);
    EXPECT_EQ(WriteAll(-1, "", 0), 0) << "nothing to write is written";
}

}  // namespace
