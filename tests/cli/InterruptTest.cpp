#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ThumbFixture.h"
#include "engine/ThumbnailFile.h"
#include "files/ThumbnailName.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPhotos = 24;
const Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string SignalName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

class Interrupt : public ThumbFixture, public ::testing::WithParamInterface<int> {};
class InterruptLine : public ThumbFixture {};
class EarlySignal : public ThumbFixture, public ::testing::WithParamInterface<int> {};

// Many large photographs with large thumbnails, the signal as soon as the first temporary file or thumbnail is
// there, so that it mostly comes while a thumbnail is being written: the program ends with 130, leaves no
// temporary file, and every thumbnail is either complete or, where one was there before, as it was.
TEST_P(Interrupt, AbandonsTheFilesInProgressAndLeavesNothingHalfWritten)
{
    const int signal = GetParam();
    static const Bytes photo = fixtures::MakeJpeg(fixtures::Recipe(3000, 2000));
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photos/p%02d.jpg", i);
        File(name, photo);
    }
    // In the second round of a run of two jobs: likely in progress when the signal comes.
    File("photos/p02_thumb.JPG", kEarlier);
    // The engine's own file for the photograph, made here, to compare with.
    const std::string reference = File("reference/photo.jpg", photo);
    MakeThumbnailFile(reference, ThumbnailPath(reference), ThumbnailSettings{2000, TJPEGPixelFormat::jf24Bit});
    const Bytes expected = fixtures::ReadFileBytes(Path("reference/photo_thumb.JPG"));
    ASSERT_FALSE(expected.empty());

    const pid_t pid = StartThumb({"-q", "-j", "2", "-s", "2000", Path("photos")}, Path("out.txt"), Path("err.txt"));
    ASSERT_GT(pid, 0);
    // Polled, not timed: the deadline only keeps a broken program from holding the test for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool saving = false;
    while (!saving && std::chrono::steady_clock::now() < deadline)
        for (const std::string& name : Names(Path("photos")))
            saving =
                saving || name.rfind(".tolvaner-", 0) == 0 || (EndsWith(name, "_thumb.JPG") && name != "p02_thumb.JPG");
    ASSERT_EQ(kill(pid, signal), 0);
    const int status = WaitThumb(pid);
    ASSERT_TRUE(saving) << "no thumbnail was saved";

    EXPECT_EQ(status, 130);
    EXPECT_EQ(fixtures::ReadFileBytes(Path("err.txt")), Bytes{});
    int made = 0;
    for (const std::string& name : Names(Path("photos"))) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.find(".tolvaner-"), std::string::npos) << "a temporary file was left behind";
        if (!EndsWith(name, "_thumb.JPG"))
            continue;
        const Bytes thumbnail = fixtures::ReadFileBytes(Path("photos/" + name));
        if (name == "p02_thumb.JPG" && thumbnail == kEarlier)
            continue;
        ++made;
        EXPECT_TRUE(thumbnail == expected) << "an incomplete or wrong thumbnail";
        EXPECT_EQ(SizeOf(Path("photos/" + name)), std::make_pair(2000, 1333));
    }
    EXPECT_LT(made, kPhotos) << "the run was not interrupted";
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photos/p%02d.jpg", i);
        EXPECT_TRUE(fixtures::ReadFileBytes(Path(name)) == photo) << name;
    }
}

// Without -q one line says how far the run got: every file finished so far was made, and each of them is on
// disk (a thumbnail renamed into place just before the signal may be there without having been counted yet).
TEST_F(InterruptLine, SaysHowFarTheRunGot)
{
    constexpr int kSmall = 40;
    const Bytes photo = fixtures::MakeJpeg(fixtures::Recipe(1600, 1200));
    for (int i = 0; i < kSmall; ++i)
        File("photos/p" + std::to_string(100 + i) + ".jpg", photo);
    const pid_t pid = StartThumb({"-j", "2", Path("photos")}, Path("out.txt"), Path("err.txt"));
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const auto thumbnails = [&] {
        int count = 0;
        for (const std::string& name : Names(Path("photos")))
            count += EndsWith(name, "_thumb.JPG") ? 1 : 0;
        return count;
    };
    while (thumbnails() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitThumb(pid), 130);
    const Bytes bytes = fixtures::ReadFileBytes(Path("err.txt"));
    const std::string err(bytes.begin(), bytes.end());
    int done = -1;
    int total = -1;
    int made = -1;
    ASSERT_EQ(std::sscanf(err.c_str(), "Interrupted after %d of %d photographs; %d thumbnail", &done, &total, &made), 3)
        << err;
    EXPECT_EQ(err, "Interrupted after " + std::to_string(done) + " of " + std::to_string(total) + " photographs; " +
                       std::to_string(made) + (made == 1 ? " thumbnail" : " thumbnails") + " made.\n");
    EXPECT_EQ(total, kSmall);
    EXPECT_EQ(done, made);
    EXPECT_GE(made, 3 - 2);
    EXPECT_LT(made, kSmall) << "the run was not interrupted";
    EXPECT_GE(thumbnails(), made);
    EXPECT_LE(thumbnails(), made + 2);
}

// A signal that comes while the program is still starting, before its main runs, ends it as a later one does:
// with 130 and nothing left behind. It is sent from a library preloaded into the program, the earliest moment a
// test can pick without depending on timing; a signal sent from outside often comes even earlier, while the
// dynamic loader maps the libraries, where no program can handle it yet. Each run is repeated, so that a
// program that only sometimes handles it fails too.
TEST_P(EarlySignal, EndsTheRunWith130)
{
    const int signal = GetParam();
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(400, 300));
    ThumbCall call;
    call.args = {"-q", photo};
    call.setEnv = {std::string("LD_PRELOAD=") + TOLVANER_EARLY_SIGNAL_LIBRARY,
                   "TOLVANER_TEST_EARLY_SIGNAL=" + std::to_string(signal)};
    // AddressSanitizer insists on its runtime coming first among the libraries, which a preloaded one is not.
    const char* asan = std::getenv("ASAN_OPTIONS");
    call.unsetEnv = {"ASAN_OPTIONS"};
    call.setEnv.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const ThumbRun result = RunThumb(call);
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.err, "");
        for (const std::string& name : Names(Path("")))
            EXPECT_EQ(name.find(".tolvaner-"), std::string::npos) << "a temporary file was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::Values(SIGINT, SIGTERM), SignalName);
INSTANTIATE_TEST_SUITE_P(Signals, EarlySignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

}  // namespace
