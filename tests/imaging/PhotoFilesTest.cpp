/*
 * Tests the imaging copy of the photo-file helpers. Names are judged by their extension, and
 * folders are listed as sorted full paths, with or without subfolders. Any handed path becomes a
 * folder's photographs or the path itself. Every test works in its own QTemporaryDir, so no state
 * is shared between them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/PhotoFiles.h"
#include "base/Exceptions.h"

namespace {

struct NameCase {
    std::string name;
    bool photo;
};

// The "_thumb.JPG" suffix is case-sensitive, so "x_thumb.jpg" counts as a photograph. "a.ＪＰＧ" uses
// full-width letters and is refused.
const NameCase kNames[] = {
    {"a.jpg", true},        {"a.JPG", true},       {"a.jpeg", true},      {"a.JpEg", true},
    {"a.jpe", true},        {"a.JFIF", true},      {"trip.old.jpg", true}, {"x_thumb.jpg", true},
    {"x_thumb.JPG", false}, {"_thumb.JPG", false}, {"a.png", false},      {"a.jpg.txt", false},
    {"a.jp", false},        {"ajpg", false},       {"a.jpgx", false},     {"a", false},
    {"Ærø.jpeg", true},     {"a.ＪＰＧ", false},
};

// Writes one byte; the temporary stream closes at the end of the statement.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

}  // namespace

TEST(PhotoFiles, NamesThatArePhotographs)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPhotoFileName(c.name), c.photo);
    }
}

TEST(PhotoFiles, AFolderMeansItsPhotographsSortedAndWithRecursionItsSubFoldersToo)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    for (const char* name : {"b.jpg", "a.JPEG", "c.png", "a_thumb.JPG", "notes.txt"})
        Touch(root + "/" + name);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    Touch(root + "/sub/d.jpe");
    ASSERT_EQ(mkdir((root + "/folder.jpg").c_str(), 0755), 0);  // a folder is never a photograph
    // The link to b.jpg is listed, the link to a missing target is not, and sub/loop points back
    // at root.
    ASSERT_EQ(symlink((root + "/b.jpg").c_str(), (root + "/link.jpg").c_str()), 0);
    ASSERT_EQ(symlink("missing.jpg", (root + "/dangling.jpg").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/loop").c_str()), 0);  // followed, it would never end

    const TPhotoFolder flat = PhotoFilesIn(root, false);
    // The directory folder.jpg is absent despite its name.
    EXPECT_EQ(flat.files, (std::vector<std::string>{root + "/a.JPEG", root + "/b.jpg", root + "/link.jpg"}));
    EXPECT_TRUE(flat.unreadable.empty());

    // The same paths must come out with the trailing slash as without it, plus sub/d.jpe, and the
    // loop is not followed.
    const TPhotoFolder deep = PhotoFilesIn(root + "/", true);
    EXPECT_EQ(deep.files, (std::vector<std::string>{root + "/a.JPEG", root + "/b.jpg", root + "/link.jpg",
                                                    root + "/sub/d.jpe"}));
    EXPECT_TRUE(deep.unreadable.empty());
}

TEST(PhotoFiles, AFolderThatCannotBeReadRaisesTheOpenError)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/plain.jpg";
    Touch(file);
    // Both a missing path and a plain file must raise EFOpenError naming the path as given.
    for (const std::string& path : {dir.path().toStdString() + "/missing", file}) {
        SCOPED_TRACE(path);
        try {
            PhotoFilesIn(path, false);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file " + path);
        }
    }
}

TEST(PhotoFiles, AHandedPathIsAFoldersPhotographsOrItselfWhateverItsName)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    for (const char* name : {"a.jpg", "notes.txt"})
        Touch(root + "/" + name);
    EXPECT_EQ(PhotographsFor(root, false).files, std::vector<std::string>{root + "/a.jpg"});
    for (const std::string& path : {root + "/notes.txt", root + "/missing.png"}) {
        SCOPED_TRACE(path);
        // A non-folder, existing or not, yields just itself, with no unreadable folders.
        const TPhotoFolder itself = PhotographsFor(path, true);
        EXPECT_EQ(itself.files, std::vector<std::string>{path});
        EXPECT_TRUE(itself.unreadable.empty());
    }
    EXPECT_TRUE(IsFolder(root));
    EXPECT_FALSE(IsFolder(root + "/a.jpg"));
}
