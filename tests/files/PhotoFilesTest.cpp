/*
 * Tests the photo-file helpers. IsPhotoFileName decides by a name's last extension: jpg, jpeg, jpe
 * and jfif in any case are accepted, while the thumbnail names the table marks are refused.
 * PhotoFilesIn lists a folder's photographs as full paths in sorted order, descends into
 * subfolders when asked, and records folders it cannot enter in unreadable rather than failing.
 * PhotographsFor turns any handed path into that list, or into the path itself. Each test builds
 * its own tree in a QTemporaryDir, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "files/PhotoFiles.h"

namespace {

// One name and whether IsPhotoFileName must accept it.
struct NameCase {
    std::string name;
    bool photo;
};

// The "_thumb.JPG" suffix is matched with its exact case, so "x_thumb.jpg" stays a photograph.
// Full-width letters are not folded to ASCII, and only the last extension counts, so "a.jpg.txt"
// is refused.
const NameCase kNames[] = {
    {"a.jpg", true},
    {"a.JPG", true},
    {"a.jpeg", true},
    {"a.JpEg", true},
    {"a.jpe", true},
    {"a.JFIF", true},
    {"trip.old.jpg", true},
    {"x_thumb.jpg", true},
    {"x_thumb.JPG", false},
    {"_thumb.JPG", false},
    {"a.png", false},
    {"a.jpg.txt", false},
    {"a.jp", false},
    {"ajpg", false},
    {"a.jpgx", false},
    {"a", false},
    {"Ærø.jpeg", true},
    {"a.ＪＰＧ", false},
    // Several sizes' default names are earlier thumbnails too; names that only look alike are photographs.
    {"x_thumb_640.JPG", false},
    {"x_thumb_300x200.JPG", false},
    {"x_thumb_.JPG", true},
    {"x_thumb_64a.JPG", true},
    {"x_thumb_640.jpg", true},
    {"x_thumb_3x.JPG", true},
    {"x_thumb_x2.JPG", true},
    {"x_thumb_640.webp", false},
};

// The stream is a temporary, so it is flushed and closed at the end of the statement, before any
// listing reads the folder.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

}  // namespace

TEST(PhotoFiles, NamesThatArePhotographs)
{
    // SCOPED_TRACE puts the failing entry's name into the failure message.
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPhotoFileName(c.name), c.photo);
    }
}

TEST(PhotoFiles, AFolderMeansItsPhotographsSortedAndWithRecursionItsSubFoldersToo)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The png, the earlier thumbnail and the text file are there to be left out.
    for (const char* name : {"b.jpg", "a.JPEG", "c.png", "a_thumb.JPG", "notes.txt"})
        Touch(root + "/" + name);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    Touch(root + "/sub/d.jpe");
    ASSERT_EQ(mkdir((root + "/folder.jpg").c_str(), 0755), 0);  // a folder is never a photograph
    // link.jpg points to b.jpg and is listed as a photograph of its own. dangling.jpg points
    // nowhere and must be skipped.
    ASSERT_EQ(symlink((root + "/b.jpg").c_str(), (root + "/link.jpg").c_str()), 0);
    ASSERT_EQ(symlink("missing.jpg", (root + "/dangling.jpg").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/loop").c_str()), 0);  // followed, it would never end

    const TPhotoFolder flat = PhotoFilesIn(root, false);
    // Neither the folder named folder.jpg nor the dangling link appears, and paths are the root
    // joined to each name with one '/'.
    EXPECT_EQ(flat.files, (std::vector<std::string>{root + "/a.JPEG", root + "/b.jpg", root + "/link.jpg"}));
    EXPECT_TRUE(flat.unreadable.empty());

    // The trailing slash must not double the separator in the results. Recursion adds sub/d.jpe
    // and must not follow sub/loop back into root.
    const TPhotoFolder deep = PhotoFilesIn(root + "/", true);
    EXPECT_EQ(deep.files,
              (std::vector<std::string>{root + "/a.JPEG", root + "/b.jpg", root + "/link.jpg", root + "/sub/d.jpe"}));
    EXPECT_TRUE(deep.unreadable.empty());
}

// A missing path and a plain file both raise EFOpenError, whose text holds the path exactly as it
// was handed in.
TEST(PhotoFiles, AFolderThatCannotBeReadRaisesTheOpenError)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/plain.jpg";
    Touch(file);
    for (const std::string& path : {dir.path().toStdString() + "/missing", file}) {
        SCOPED_TRACE(path);
        try {
            PhotoFilesIn(path, false);
            // Reached only if nothing was thrown; an exception of another type escapes the catch
            // and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file " + path);
        }
    }
}

// A folder that can be listed but not entered (read permission without search permission) is unreadable, not
// empty. Root enters every folder, so the listing runs as nobody, in a child process.
TEST(PhotoFiles, AFolderThatCanBeListedButNotEnteredIsUnreadable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody";
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The temporary folder is opened to others so that nobody can reach the files inside it.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    Touch(root + "/a.jpg");
    ASSERT_EQ(mkdir((root + "/listed").c_str(), 0755), 0);
    Touch(root + "/listed/hidden.jpg");
    // 0444 gives read without search permission: the names in listed can be read, but none of its
    // entries can be reached.
    ASSERT_EQ(chmod((root + "/listed").c_str(), 0444), 0);

    // The identity change stays in the child, so the parent keeps root to restore the permissions
    // afterwards.
    const pid_t pid = fork();
    if (pid == 0) {
        // Supplementary groups are dropped first, then the group, then the user, because once the
        // user has changed the group can no longer be changed. Exit status 100 reports that the
        // switch failed.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // Each kind of failure sets its own bit, decoded at the parent's check below.
        int faults = 0;
        try {
            PhotoFilesIn(root + "/listed", false);
            faults |= 1;
        } catch (const EFOpenError& e) {
            faults |= e.Message() == "Cannot open file " + root + "/listed" ? 0 : 2;
        }
        // A flat listing of root never tries to enter listed, so it reports nothing unreadable.
        // The recursive listing records listed with EACCES. In both, hidden.jpg must not appear.
        for (const bool recursive : {false, true}) {
            const TPhotoFolder found = PhotoFilesIn(root, recursive);
            faults |= found.files == std::vector<std::string>{root + "/a.jpg"} ? 0 : 4;
            faults |= found.unreadable == (recursive ? std::vector<TUnreadable>{{root + "/listed", EACCES}}
                                                     : std::vector<TUnreadable>{})
                          ? 0
                          : 8;
        }
        // _exit ends the child without running gtest's teardown, so the only thing the child
        // reports is its status.
        _exit(faults);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Search permission is restored before any assertion below can leave the test.
    chmod((root + "/listed").c_str(), 0755);
    // A child killed by a signal fails here rather than reporting a status.
    ASSERT_TRUE(WIFEXITED(status));
    // 1: no error for the folder itself, 2: another text, 4: wrong photographs, 8: wrong unreadable folders.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PhotoFiles, AHandedPathIsAFoldersPhotographsOrItselfWhateverItsName)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    for (const char* name : {"a.jpg", "notes.txt"})
        Touch(root + "/" + name);
    // For a folder, PhotographsFor gives the same list as PhotoFilesIn.
    EXPECT_EQ(PhotographsFor(root, false).files, std::vector<std::string>{root + "/a.jpg"});
    for (const std::string& path : {root + "/notes.txt", root + "/missing.png"}) {
        SCOPED_TRACE(path);
        // A path that is not a folder comes back as itself, even when its name is no photograph's
        // or it does not exist.
        const TPhotoFolder itself = PhotographsFor(path, true);
        EXPECT_EQ(itself.files, std::vector<std::string>{path});
        EXPECT_TRUE(itself.unreadable.empty());
    }
    EXPECT_TRUE(IsFolder(root));
    EXPECT_FALSE(IsFolder(root + "/a.jpg"));
}
