#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "cli/RunPlan.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

struct PlanCase {
    const char* label;
    std::vector<std::string> files;  // names in the test's folder; "link/" is a link to that folder
    Groups groups;
};

// Which files must be made one after another, and which once only.
TEST(RunPlan, FilesThatTouchTheSameFileAreOneGroupInTheOrderNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(symlink(root.c_str(), (root + "/link").c_str()), 0);
    std::ofstream(root + "/h1.jpg") << "x";
    ASSERT_EQ(link((root + "/h1.jpg").c_str(), (root + "/h2.jpg").c_str()), 0);

    const PlanCase cases[] = {
        {"independent", {"a.jpg", "b.jpg", "c.jpg"}, {{"a.jpg"}, {"b.jpg"}, {"c.jpg"}}},
        {"one thumbnail name", {"a.jpg", "b.jpg", "a.jpeg"}, {{"a.jpg", "a.jpeg"}, {"b.jpg"}}},
        {"the same source again", {"a.jpg", "b.jpg", "a.jpg", "./a.jpg", "link/a.jpg"}, {{"a.jpg"}, {"b.jpg"}}},
        {"a source that is a thumbnail", {"b_thumb.JPG", "c.jpg", "b.jpg"}, {{"b_thumb.JPG", "b.jpg"}, {"c.jpg"}}},
        {"a chain", {"c_thumb.JPG", "d.jpg", "c.jpeg", "c_thumb_thumb.JPG", "c.jpg"},
         {{"c_thumb.JPG", "c.jpeg", "c_thumb_thumb.JPG", "c.jpg"}, {"d.jpg"}}},
        // s_thumb.JPG is s.jpg's thumbnail, and its own thumbnail is s_thumb.jpeg's.
        {"two groups joined by a later file", {"s.jpg", "s_thumb.jpeg", "u.jpg", "s_thumb.JPG"},
         {{"s.jpg", "s_thumb.jpeg", "s_thumb.JPG"}, {"u.jpg"}}},
        {"hard links have their own thumbnails", {"h1.jpg", "h2.jpg"}, {{"h1.jpg"}, {"h2.jpg"}}},
        {"nothing", {}, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> files;
        for (const std::string& name : c.files)
            files.push_back(root + "/" + name);
        Groups expected;
        for (const std::vector<std::string>& group : c.groups) {
            expected.emplace_back();
            for (const std::string& name : group)
                expected.back().push_back(root + "/" + name);
        }
        EXPECT_EQ(PlanRun(files), expected);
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
    const Groups relative = PlanRun({"a.jpg", root + "/a.jpeg", "./b.jpg", "none/x.jpg", "none/x.jfif", "none/y.jpg"});
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(relative,
              (Groups{{"a.jpg", root + "/a.jpeg"}, {"./b.jpg"}, {"none/x.jpg", "none/x.jfif"}, {"none/y.jpg"}}));
}

}  // namespace
