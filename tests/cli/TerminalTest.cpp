#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ThumbFixture.h"

namespace {

class Terminal : public ThumbFixture {};

// Reads the terminal until it shows want (or the program ends); returns whether it did. An empty want reads to
// the end.
bool ReadUntil(int terminal, std::string& screen, const std::string& want)
{
    char buffer[4096];
    while (want.empty() || screen.find(want) == std::string::npos) {
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // The terminal reports EIO once the program has ended and closed its side.
        if (count <= 0)
            return false;
        screen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// The texts drawn after each clearing of the line, up to the summary.
std::vector<std::string> ProgressTexts(const std::string& screen)
{
    const std::string clear = "\r\x1b[K";
    std::vector<std::string> texts;
    for (std::string::size_type at = screen.find(clear); at != std::string::npos;) {
        const std::string::size_type next = screen.find(clear, at + clear.size());
        std::string text =
            screen.substr(at + clear.size(), next == std::string::npos ? next : next - at - clear.size());
        if (text.compare(0, 5, "Made ") != 0)
            texts.push_back(text);
        at = next;
    }
    return texts;
}

// The progress line keeps within the terminal's width, and within the new one once the terminal is narrowed.
TEST_F(Terminal, TheProgressLineFitsTheWidthAndFollowsAResize)
{
    constexpr int kPhotos = 12;
    const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(fixtures::Recipe(3000, 2000));
    for (int i = 0; i < kPhotos; ++i)
        File("photos/p" + std::to_string(10 + i) + ".jpg", photo);
    std::vector<std::string> argv = {ThumbExecutable(), "-j", "1", "-s", "64", Path("photos")};
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = 30;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    std::string screen;
    // After the first photograph the line has a rate and a time left, more than the narrow terminal takes.
    const bool running = ReadUntil(terminal, screen, "files/s");
    // Stopped while the terminal narrows, so that it cannot end first; what it wrote before is read first.
    kill(pid, SIGSTOP);
    int stopped = 0;
    ASSERT_EQ(waitpid(pid, &stopped, WUNTRACED), pid);
    for (pollfd ready{terminal, POLLIN, 0}; poll(&ready, 1, 0) == 1;) {
        char buffer[4096];
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0)
            break;
        screen.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string::size_type narrowed = screen.size();
    size.ws_col = 20;
    ioctl(terminal, TIOCSWINSZ, &size);
    kill(pid, SIGCONT);
    ReadUntil(terminal, screen, "");
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(running) << screen;

    const std::vector<std::string> before = ProgressTexts(screen.substr(0, narrowed));
    const std::vector<std::string> after = ProgressTexts(screen.substr(narrowed));
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty()) << screen;
    bool shortened = false;
    for (const std::string& text : before) {
        EXPECT_LT(text.size(), 30u) << text;
        shortened = shortened || text.size() >= 20;
    }
    EXPECT_TRUE(shortened) << "some line before the resize is wider than the narrowed terminal";
    for (const std::string& text : after)
        EXPECT_LT(text.size(), 20u) << text;
    EXPECT_EQ(after.back(), std::to_string(kPhotos) + " of " + std::to_string(kPhotos) + " files");
    EXPECT_NE(screen.find("Made " + std::to_string(kPhotos) + " thumbnails in "), std::string::npos);
}

}  // namespace
