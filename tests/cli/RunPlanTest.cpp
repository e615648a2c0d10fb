#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "cli/RunPlan.h"

namespace {

using Groups = std::vector<std::vector<std::size_t>>;

// The window's rule, written out here: the last extension of the name gives way to "_thumb.JPG".
std::string BesideTheSource(const std::string& source)
{
    const std::string::size_type slash = source.rfind('/');
    const std::string::size_type dot = source.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? source.substr(0, dot) : source) + "_thumb.JPG";
}

struct Collision {
    std::size_t file;
    std::size_t earlier;
    bool operator==(const Collision& other) const { return file == other.file && earlier == other.earlier; }
};

struct PlanCase {
    const char* label;
    // Names in the test's folder; "link/" is a link to that folder. A "source>thumbnail" pair names the
    // thumbnail itself; a plain name has its thumbnail beside it.
    std::vector<std::string> files;
    Groups groups;
    std::vector<Collision> collisions;
};

std::vector<Collision> CollisionsOf(const RunPlan& plan)
{
    std::vector<Collision> collisions;
    for (const PlanCollision& c : plan.collisions)
        collisions.push_back({c.file, c.earlier});
    return collisions;
}

std::ostream& operator<<(std::ostream& out, const Collision& c)
{
    return out << c.file << " after " << c.earlier;
}

// Which files must be made one after another, which once only, and which not at all.
TEST(RunPlan, FilesThatTouchTheSameFileAreOneGroupAndNoThumbnailIsMadeTwice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(symlink(root.c_str(), (root + "/link").c_str()), 0);
    std::ofstream(root + "/h1.jpg") << "x";
    ASSERT_EQ(link((root + "/h1.jpg").c_str(), (root + "/h2.jpg").c_str()), 0);
    ASSERT_EQ(mkdir((root + "/out").c_str(), 0777), 0);

    const PlanCase cases[] = {
        {"independent", {"a.jpg", "b.jpg", "c.jpg"}, {{0}, {1}, {2}}, {}},
        {"one thumbnail name: the later fails", {"a.jpg", "b.jpg", "a.jpeg"}, {{0}, {1}}, {{2, 0}}},
        {"the same source again", {"a.jpg", "b.jpg", "a.jpg", "./a.jpg", "link/a.jpg"}, {{0}, {1}}, {}},
        {"a source that is a thumbnail", {"b_thumb.JPG", "c.jpg", "b.jpg"}, {{0, 2}, {1}}, {}},
        {"a chain", {"c_thumb.JPG", "d.jpg", "c.jpeg", "c_thumb_thumb.JPG", "c.jpg"}, {{0, 2, 3}, {1}}, {{4, 2}}},
        {"hard links have their own thumbnails", {"h1.jpg", "h2.jpg"}, {{0}, {1}}, {}},
        {"two of one name into one folder",
         {"x/x1.jpg>out/x1_thumb.JPG", "y/x1.jpg>out/x1_thumb.JPG", "z/x1.jpg>out/./x1_thumb.JPG",
          "z/x2.jpg>out/x2_thumb.JPG"},
         {{0}, {3}},
         {{1, 0}, {2, 0}}},
        {"into a folder not made yet",
         {"x/x1.jpg>new/deep/x1.jpg", "y/x1.jpg>new//deep/x1.jpg", "y/x2.jpg>new/deep/x2.jpg"},
         {{0}, {2}},
         {{1, 0}}},
        {"the thumbnail is the source by name", {"a.jpg>a.jpg", "b.jpg"}, {{1}}, {{0, 0}}},
        {"the thumbnail is the source through a link", {"a.jpg>link/a.jpg"}, {}, {{0, 0}}},
        {"the same pair again is made once", {"a.jpg>out/a.jpg", "link/a.jpg>out/a.jpg"}, {{0}}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<PlannedFile> files;
        for (const std::string& name : c.files) {
            const std::string::size_type arrow = name.find('>');
            const std::string source = root + "/" + name.substr(0, arrow);
            files.push_back(
                {source, arrow == std::string::npos ? BesideTheSource(source) : root + "/" + name.substr(arrow + 1)});
        }
        const RunPlan plan = PlanRun(files);
        EXPECT_EQ(plan.groups, c.groups);
        EXPECT_EQ(CollisionsOf(plan), c.collisions);
    }
}

// Names without a folder are in the working folder, and a folder that does not exist still tells names apart.
TEST(RunPlan, RelativeNamesAndMissingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    std::vector<PlannedFile> files;
    for (const std::string& source :
         std::vector<std::string>{"a.jpg", root + "/a.jpeg", "./b.jpg", "none/x.jpg", "none/x.jfif", "none/y.jpg"})
        files.push_back({source, BesideTheSource(source)});
    const RunPlan plan = PlanRun(files);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(plan.groups, (Groups{{0}, {2}, {3}, {5}}));
    EXPECT_EQ(CollisionsOf(plan), (std::vector<Collision>{{1, 0}, {4, 3}}));
}

}  // namespace
