#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "ThumbFixture.h"

namespace {

class Environment : public ThumbFixture {};

// What a command prints, whole.
std::string Output(const std::string& command)
{
    std::string text;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return text;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

// A server without X or Wayland: no display to find and no platform named.
TEST_F(Environment, RunsWithoutAnyDisplay)
{
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(800, 600));
    ThumbCall call;
    call.args = {photo};
    call.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY"};
    const ThumbRun run = RunThumb(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SizeOf(Path("photo_thumb.JPG")), std::make_pair(640, 480));
}

// The program links the picture code on Qt Core and Gui only: the widgets library is neither among the
// libraries it names nor among those they bring in.
TEST_F(Environment, LinksNoWidgets)
{
    const std::string program = ThumbExecutable();
    const std::string dynamic = Output("readelf -d '" + program + "'");
    // Lines such as " 0x0000000000000001 (NEEDED)  Shared library: [libc.so.6]".
    std::vector<std::string> needed;
    for (std::string::size_type at = dynamic.find("(NEEDED)"); at != std::string::npos;
         at = dynamic.find("(NEEDED)", at + 1)) {
        const std::string::size_type open = dynamic.find('[', at);
        const std::string::size_type close = dynamic.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            needed.push_back(dynamic.substr(open + 1, close - open - 1));
    }
    ASSERT_FALSE(needed.empty()) << dynamic;
    const auto names = [&](const std::string& prefix) {
        for (const std::string& library : needed)
            if (library.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(names("libjpeg.so"));
    EXPECT_TRUE(names("libQt6Core.so"));
    EXPECT_FALSE(names("libQt6Widgets.so"));

    const std::string loaded = Output("ldd '" + program + "'");
    EXPECT_NE(loaded.find("libQt6Gui.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libQt6Widgets"), std::string::npos) << loaded;
}

// On a terminal the progress line is drawn and redrawn in place, cleared before every other line and at the end.
TEST_F(Environment, ProgressLineOnlyOnATerminal)
{
    const std::string a = Photo("a.jpg", fixtures::Recipe(80, 60));
    const std::string bad = File("bad.jpg", {'x'});
    const std::string b = Photo("b.jpg", fixtures::Recipe(80, 60));
    std::vector<std::string> argv = {ThumbExecutable(), "-j", "1", a, bad, b};
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // The terminal reports EIO once the program has ended and closed its side.
        if (count <= 0)
            break;
        screen.append(buffer, static_cast<std::size_t>(count));
    }
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    // The terminal turns each line end into CR LF.
    const std::string clear = "\r\x1b[K";
    EXPECT_EQ(screen.rfind(clear + "0 of 3 files", 0), 0u) << screen;
    EXPECT_NE(screen.find(clear + bad + ": JPEG error #52. Not a JPEG file: starts with 0x78 0xff\r\n" + clear +
                          "2 of 3 files (1 failed)"),
              std::string::npos)
        << screen;
    const std::string::size_type summary = screen.find("Made 2 thumbnails, 1 failed, in ");
    ASSERT_NE(summary, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(summary - clear.size(), clear.size()), clear) << "the progress line is cleared first";
    EXPECT_EQ(screen.find(" s\r\n", summary) + 4, screen.size()) << "nothing after the summary";
    EXPECT_NE(screen.find(clear + "3 of 3 files (1 failed), "), std::string::npos) << screen;
}

// Noise compresses badly: its thumbnail is far larger than a smooth picture's of the same size.
fixtures::JpegRecipe Noise(int width, int height)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height);
    recipe.pixel = [](int x, int y, std::uint8_t* samples) {
        std::uint32_t state = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
        for (int i = 0; i < 3; ++i) {
            state = state * 1664525u + 1013904223u;
            samples[i] = static_cast<std::uint8_t>(state >> 24);
        }
    };
    return recipe;
}

// Under a file-size limit (ulimit -f) a thumbnail that would pass it fails with its failure line, and a failure
// line that cannot be written because standard error is already past it is lost; neither ends the run.
TEST_F(Environment, AFileSizeLimitFailsTheWritesPastItAndTheRunGoesOn)
{
    constexpr long long kLimit = 100000;
    const std::string missing = Path("missing.jpg");
    const std::string noise = Photo("noise.jpg", Noise(640, 480));
    const std::string smooth = Photo("smooth.jpg", fixtures::Recipe(640, 480));
    const std::string tooLarge = "Cannot write file " + Path("noise_thumb.JPG") + ": File too large.\n";
    const struct {
        const char* what;
        std::string errBefore;
        std::string err;
    } cases[] = {
        {"standard error below the limit", "",
         missing + ": Cannot open file " + missing + ". No such file or directory\n" + noise + ": " + tooLarge},
        {"standard error already past the limit", std::string(kLimit + 10, 'x'), std::string(kLimit + 10, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThumbCall call;
        call.args = {"-q", "-j", "1", missing, noise, smooth};
        call.fileSizeLimit = kLimit;
        call.errBefore = c.errBefore;
        const ThumbRun run = RunThumb(call);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(SizeOf(Path("smooth_thumb.JPG")), std::make_pair(640, 480));
        EXPECT_EQ(Listing(), (std::set<std::string>{"noise.jpg", "smooth.jpg", "smooth_thumb.JPG"}));
        ASSERT_EQ(unlink(Path("smooth_thumb.JPG").c_str()), 0);
    }
    // The limit is what failed the noise: without it, its thumbnail is made.
    ThumbCall call;
    call.args = {"-q", noise};
    EXPECT_EQ(RunThumb(call).status, 0);
    EXPECT_EQ(SizeOf(Path("noise_thumb.JPG")), std::make_pair(640, 480));
}

// With too few open files allowed (ulimit -n) a photograph that cannot be read, or whose thumbnail cannot be
// made, fails with the system's reason wherever the run ran out, and the run goes on. One job under each limit
// from the least the program starts with up to one that is enough meets each step in turn; four jobs under a
// limit of six meet them at once.
TEST_F(Environment, TooFewOpenFilesFailWithTheSystemsReason)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime opens files of its own and fails on its own when there are none left; "
                    "the Release build runs this";
#endif
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("img" + std::to_string(i));
        Photo(names.back() + ".jpg", fixtures::Recipe(640, 480));
    }
    // Whether each line of a run's standard error is one of the failures that running out of files may give;
    // counts the failures of saving.
    int saveFailures = 0;
    const auto expectReasons = [&](const ThumbRun& run) {
        EXPECT_EQ(run.status, run.err.empty() ? 0 : 1);
        std::string::size_type start = 0;
        while (start < run.err.size()) {
            const std::string::size_type end = run.err.find('\n', start);
            const std::string line = run.err.substr(start, end - start);
            start = end == std::string::npos ? run.err.size() : end + 1;
            bool known = false;
            for (const std::string& name : names) {
                const std::string source = Path(name + ".jpg");
                const std::string thumbnail = Path("out/" + name + "_thumb.JPG");
                known = known || line == source + ": Cannot open file " + source + ". Too many open files";
                if (line == source + ": Cannot create file " + thumbnail + ". Too many open files") {
                    known = true;
                    ++saveFailures;
                }
            }
            EXPECT_TRUE(known) << line;
        }
    };
    bool enough = false;
    for (int limit = 4; limit <= 16 && !enough; ++limit) {
        SCOPED_TRACE("one job, limit " + std::to_string(limit));
        std::filesystem::remove_all(Path("out"));
        ThumbCall call;
        call.args = {"-q", "-j", "1", "-o", Path("out"), Path("img0.jpg")};
        call.openFilesLimit = limit;
        const ThumbRun run = RunThumb(call);
        expectReasons(run);
        enough = run.status == 0;
    }
    EXPECT_TRUE(enough) << "no limit let the thumbnail be made";
    EXPECT_GT(saveFailures, 0) << "no limit failed the saving";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("four jobs, round " + std::to_string(round));
        std::filesystem::remove_all(Path("out"));
        ThumbCall call;
        call.args = {"-q", "-j", "4", "-o", Path("out")};
        for (const std::string& name : names)
            call.args.push_back(Path(name + ".jpg"));
        call.openFilesLimit = 6;
        expectReasons(RunThumb(call));
    }
}

}  // namespace
