#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "WaitingThreads.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "engine/ThumbnailJobMemory.h"
#include "files/ThumbnailName.h"
#include "memory/MemoryReservation.h"

// A command-line job reserves everything it will hold before it holds it: the file's bytes before they are read,
// and the decoding, the thumbnail, its copy and its encoding once the header tells their sizes. Another job's
// share then makes it wait rather than go ahead into memory that is not there.

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

bool Exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small photograph followed by zeros up to the given size, as a file padded by a careless tool.
Bytes Padded(std::size_t size)
{
    Bytes file = fixtures::MakeJpeg(fixtures::Recipe(64, 48));
    file.resize(size, 0);
    return file;
}

// A share of the budget held by a thread of its own, as another job holds its share, until released. The thread
// lives as long as the share: a thread that has ended may hand its identity to the next one.
class HeldElsewhere {
public:
    explicit HeldElsewhere(std::uint64_t bytes)
        : thread_([this, bytes] {
              TMemoryReservation held(bytes);
              holding_ = true;
              while (!letGo_)
                  std::this_thread::yield();
          })
    {
        while (!holding_)
            std::this_thread::yield();
    }
    ~HeldElsewhere() { Release(); }
    void Release()
    {
        letGo_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{false};
    std::thread thread_;
};

struct WaitCase {
    const char* name;
    Bytes file;
    int n;
    std::uint64_t budget;
    std::uint64_t heldElsewhere;
};

// Each job fits the budget alone, and what it decodes fits beside the other share, but the whole job does not.
TEST(JobMemory, AJobWaitsUntilEverythingItWillHoldFitsBesideTheOthers)
{
    const WaitCase cases[] = {
        // 8 MiB of file beside 6 MiB held do not fit 12 MiB; its 64 x 48 decoding does.
        {"the file's bytes", Padded(8 * MiB), 64, 12 * MiB, 6 * MiB},
        // A 2000 x 1500 thumbnail holds 12 MB of pixels and 9 MB in its 24-bit copy: 21 MB beside 40 MiB do not
        // fit 56 MiB, while the whole job alone (with the encoder's buffer, at most 18 MB) does.
        {"the thumbnail and its encoding", fixtures::MakeJpeg(fixtures::Recipe(64, 48)), 2000, 56 * MiB, 40 * MiB},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PinnedMemory pinned(c.budget);
        QTemporaryDir dir;
        const std::string source = dir.path().toStdString() + "/photo.jpg";
        Write(source, c.file);
        HeldElsewhere other(c.heldElsewhere);

        std::atomic<bool> done{false};
        std::string failure;
        std::thread job([&] {
            failure = Message([&] { MakeThumbnailFile(source, ThumbnailPath(source), ThumbnailSettings{c.n}); });
            done = true;
        });
        EXPECT_TRUE(Eventually([&] { return WaitingThreads() == 1 || done; }));
        EXPECT_FALSE(done) << "made beside the other share: " << failure;
        EXPECT_FALSE(Exists(ThumbnailPath(source)));
        other.Release();
        job.join();
        EXPECT_EQ(failure, "(no exception)");
        EXPECT_TRUE(Exists(ThumbnailPath(source)));
        EXPECT_EQ(WaitingThreads(), 0u);
    }
}

struct AloneCase {
    const char* name;
    Bytes file;
    int n;
    const char* message;
};

// A job that cannot fit even alone fails with the text of the step that would not fit, once no other share is
// held, and leaves nothing behind.
TEST(JobMemory, AJobThatCannotFitAloneFails)
{
    const PinnedMemory pinned(12 * MiB);
    const AloneCase cases[] = {
        {"a file larger than the budget", Padded(13 * MiB), 64, "Out of memory while expanding memory stream"},
        {"a thumbnail too large for the budget", fixtures::MakeJpeg(fixtures::Recipe(64, 48)), 2000,
         "Out of system resources"},
    };
    for (const AloneCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string source = dir.path().toStdString() + "/photo.jpg";
        Write(source, c.file);
        EXPECT_EQ(Message([&] { MakeThumbnailFile(source, ThumbnailPath(source), ThumbnailSettings{c.n}); }),
                  c.message);
        EXPECT_FALSE(Exists(ThumbnailPath(source)));
    }
}

// Jobs that each fit alone but not together, started at once, take turns; none waits for ever for others that
// wait for it. Three files of 20 MiB fit 64 MiB together, but no job's remaining 39 MB fit beside the other two
// files: jobs that kept their file's bytes while they waited for the rest would wait for each other for ever.
TEST(JobMemory, JobsThatFitOnlyOneAtATimeAllFinish)
{
    const PinnedMemory pinned(64 * MiB);
    QTemporaryDir dir;
    std::vector<std::string> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(dir.path().toStdString() + "/photo" + std::to_string(i) + ".jpg");
        Write(sources.back(), Padded(20 * MiB));
    }
    std::atomic<int> finished{0};
    std::vector<std::string> failures(sources.size());
    std::vector<std::thread> jobs;
    for (std::size_t i = 0; i < sources.size(); ++i)
        jobs.emplace_back([&, i] {
            failures[i] =
                Message([&] { MakeThumbnailFile(sources[i], ThumbnailPath(sources[i]), ThumbnailSettings{2000}); });
            ++finished;
        });
    const bool allFinished = Eventually([&] { return finished == int(sources.size()); });
    EXPECT_TRUE(allFinished) << "jobs wait for each other";
    if (!allFinished) {
        for (std::thread& job : jobs)
            job.detach();
        return;
    }
    for (std::thread& job : jobs)
        job.join();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(failures[i], "(no exception)");
        EXPECT_TRUE(Exists(ThumbnailPath(sources[i])));
    }
}

// A crop holds the thumbnail that covers the box before it is cut, except the centre crop of the window's path,
// which draws only the kept part. 1200 x 800 covers a 200 x 200 box at 300 x 200 (4 bytes a pixel): 240000 bytes
// against 160000 for the kept part.
TEST(JobMemory, ACropReservesTheThumbnailThatCoversTheBox)
{
    struct Case {
        const char* name;
        TCrop crop;
        bool smooth;
        std::uint64_t thumbnail;
        std::uint64_t leastCutting;  // the kept part, and for attention a 4-byte score a pixel of the cover
    };
    const Case cases[] = {
        {"centre, drawn", TCrop::Centre, false, 160000, 0},
        {"centre, smooth", TCrop::Centre, true, 240000, 160000},
        {"attention", TCrop::Attention, false, 240000, 160000 + 240000},
        {"attention, smooth", TCrop::Attention, true, 240000, 160000 + 240000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage picture;
        picture.LoadFromMemory(fixtures::MakeJpeg(fixtures::Recipe(1200, 800)));
        ThumbnailSettings settings;
        settings.crop = c.crop;
        settings.smooth = c.smooth;
        const ThumbnailJobMemory memory = ThumbnailJobBytes(picture, settings, 1, {TThumbnailBox::Longer(200)});
        ASSERT_EQ(memory.thumbnails.size(), 1u);
        const ThumbnailPieces& pieces = memory.thumbnails.front();
        EXPECT_EQ(pieces.thumbnail, c.thumbnail);
        EXPECT_GE(pieces.cutting, c.leastCutting);
        // The saving is of the 200 x 200 kept part, whatever was decoded: the same as for a plain 200 x 200.
        TJPEGImage square;
        square.LoadFromMemory(fixtures::MakeJpeg(fixtures::Recipe(800, 800)));
        const ThumbnailJobMemory plain =
            ThumbnailJobBytes(square, ThumbnailSettings{}, 1, {TThumbnailBox::Longer(200)});
        EXPECT_EQ(pieces.saving, plain.thumbnails.front().saving);
        EXPECT_GE(memory.Total(), memory.file + memory.decoding + c.thumbnail + c.leastCutting + pieces.saving);
    }
}

}  // namespace
