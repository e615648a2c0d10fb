#pragma once

#include <string>

// A path's folder and its last name, without touching the file system: "a/b.jpg" gives "a" and "b.jpg",
// "b.jpg" gives "." and "b.jpg", "/b.jpg" gives "/" and "b.jpg", and "a/" gives "a" and an empty name.
struct TPathParts {
    std::string folder;
    std::string name;
};

TPathParts SplitPath(const std::string& path);
