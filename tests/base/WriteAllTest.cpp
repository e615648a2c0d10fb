#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "base/WriteAll.h"

namespace {

// More than a pipe holds, read slowly on the other side: the writes come back short and the rest must follow.
TEST(WriteAll, WritesEverythingThroughShortWrites)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char buffer[1000];
        ssize_t count;
        while ((count = read(ends[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(count));
    });
    EXPECT_EQ(WriteAll(ends[1], text.data(), text.size()), 0);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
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
