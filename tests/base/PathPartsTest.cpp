/*
 * Tests how SplitPath divides a path into folder and last name, and how WithName puts another name
 * in place of the last one, each through a table of cases.
 */
#include <gtest/gtest.h>

#include "base/PathParts.h"

namespace {

TEST(PathParts, FolderAndLastName)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The split is at the last slash, and only that slash is dropped: "dir//file" keeps "dir/",
    // while "//twice" leaves "/". No slash gives "."; a trailing slash gives an empty name.
    const Case cases[] = {
        {"/photos/a.jpg", "/photos", "a.jpg"},
        {"a.jpg", ".", "a.jpg"},
        {"/a.jpg", "/", "a.jpg"},
        {"x/y/z.jpeg", "x/y", "z.jpeg"},
        {"photos/", "photos", ""},
        {"/", "/", ""},
        {"", ".", ""},
        {"a.b/c", "a.b", "c"},
        {"//twice", "/", "twice"},
        {"dir//file", "dir/", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TPathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
    }
}

TEST(PathParts, AnotherNameInTheSameFolder)
{
    struct Case {
        const char* path;
        const char* name;
        const char* result;
    };
    // The folder is kept as written, so that a name made beside a file is spelt as the user spelt the file.
    const Case cases[] = {
        {"/photos/a.jpg", "t.JPG", "/photos/t.JPG"},
        {"a.jpg", "t.JPG", "t.JPG"},
        {"/a.jpg", "t.JPG", "/t.JPG"},
        {"./a.jpg", "t.JPG", "./t.JPG"},
        {"dir//a.jpg", "t.JPG", "dir//t.JPG"},
        {"photos/", "t.JPG", "photos/t.JPG"},
        {"a.b/c", "", "a.b/"},
    };
    // "a.b/c" with an empty name gives "a.b/": the dot in the folder is not an extension, and the
    // slash stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WithName(c.path, c.name), c.result);
    }
}

}  // namespace
