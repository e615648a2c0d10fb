#pragma once

#include <string>

// A path's folder and its last name, without touching the file system: "a/b.jpg" gives "a" and "b.jpg",
// "b.jpg" gives "." and "b.jpg", "/b.jpg" gives "/" and "b.jpg", and "a/" gives "a" and an empty name.
struct TPathParts {
    std::string folder;
    std::string name;
};

TPathParts SplitPath(const std::string& path);

// The path with its last name replaced, the folder part kept as written: "a/b.jpg" with "c" gives "a/c", "b.jpg"
// gives "c", "/b.jpg" gives "/c".
std::string WithName(const std::string& path, const std::string& name);
