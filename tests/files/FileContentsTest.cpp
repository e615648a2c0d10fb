#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "JpegFixtures.h"
#include "PictureTestHelpers.h"
#include "engine/TJPEGImage.h"
#include "files/FileContents.h"

namespace {

std::vector<std::uint8_t> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the first opening of one file until `meanwhile` has run, as another program could act between the
// opening of a file and whatever is done with its name afterwards. Built on fanotify's permission events, which
// need CAP_SYS_ADMIN; Armed() says whether they could be had.
class FirstOpenHold {
public:
    FirstOpenHold(const std::string& path, std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile))
    {
        group_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (group_ < 0)
            return;
        if (fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
            ::close(group_);
            group_ = -1;
            return;
        }
        thread_ = std::thread([this] { AnswerUntilStopped(); });
    }

    ~FirstOpenHold()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (group_ >= 0)
            ::close(group_);
    }

    bool Armed() const { return group_ >= 0; }
    bool Held() const { return held_; }

private:
    // Every opening of the file waits for an answer; each is allowed, the first only after `meanwhile`.
    void AnswerUntilStopped()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!stop_) {
            pollfd ready{group_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            ssize_t length = ::read(group_, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                if (event->mask & FAN_OPEN_PERM) {
                    if (!held_) {
                        meanwhile_();
                        held_ = true;
                    }
                    const fanotify_response allow{event->fd, FAN_ALLOW};
                    if (::write(group_, &allow, sizeof allow) != static_cast<ssize_t>(sizeof allow))
                        ADD_FAILURE() << "fanotify took no answer: " << std::strerror(errno);
                }
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
    }

    int group_ = -1;
    std::function<void()> meanwhile_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::thread thread_;
};

// The identity is that of the file the name leads to, whichever way it leads there.
TEST(ReadFileContents, TellsWhichFileWasRead)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string file = folder + "/photo.jpg";
    const std::vector<std::uint8_t> bytes{0xff, 0xd8, 0x01, 0x02, 0x03};
    fixtures::WriteFileBytes(file, bytes);
    ASSERT_EQ(symlink("photo.jpg", (folder + "/symbolic.jpg").c_str()), 0);
    ASSERT_EQ(link(file.c_str(), (folder + "/hard.jpg").c_str()), 0);
    struct stat expected {};
    ASSERT_EQ(stat(file.c_str(), &expected), 0);

    for (const char* name : {"photo.jpg", "symbolic.jpg", "hard.jpg"}) {
        SCOPED_TRACE(name);
        TFileIdentity identity;
        EXPECT_EQ(ReadFileContents(folder + "/" + name, identity), bytes);
        EXPECT_EQ(identity.device, static_cast<std::uint64_t>(expected.st_dev));
        EXPECT_EQ(identity.inode, static_cast<std::uint64_t>(expected.st_ino));
    }
}

// The photograph's name is taken by another file while the photograph is being opened, and the thumbnail's name
// is a second hard link of the photograph. Saving the thumbnail must still see that it would write over the file
// that was read: otherwise the photograph's last name is replaced and its content is lost.
TEST(TJPEGImageSource, TheFileReadStaysProtectedWhenAnotherFileTakesItsNameMeanwhile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string photo = folder + "/photo.jpg";
    const std::string thumbnail = folder + "/photo_thumb.JPG";
    const std::string other = folder + "/other.jpg";
    const std::vector<std::uint8_t> photoBytes = fixtures::MakeJpeg(fixtures::Recipe(64, 48));
    fixtures::WriteFileBytes(photo, photoBytes);
    ASSERT_EQ(link(photo.c_str(), thumbnail.c_str()), 0);
    fixtures::WriteFileBytes(other, fixtures::MakeJpeg(fixtures::Recipe(32, 24)));

    TJPEGImage picture;
    std::atomic<bool> renamed{false};
    {
        FirstOpenHold hold(photo, [&] { renamed = std::rename(other.c_str(), photo.c_str()) == 0; });
        if (!hold.Armed())
            GTEST_SKIP() << "fanotify permission events are not available here (they need CAP_SYS_ADMIN)";
        picture.LoadFromFile(photo);
        EXPECT_TRUE(hold.Held());
    }
    ASSERT_TRUE(renamed);
    ASSERT_EQ(picture.Width(), 64) << "the photograph is what was read, not the file that took its name";

    EXPECT_EQ(Message([&] { picture.SaveToFile(thumbnail); }), "Cannot create file " + thumbnail);
    EXPECT_TRUE(BytesOf(thumbnail) == photoBytes) << "the photograph's content survives under its other name";
}

}  // namespace
