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

}  // namespace
