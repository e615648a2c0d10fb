#pragma once

#include <string>
#include <vector>

// The order a run makes its files in. Files that touch the same file (the same source named twice; two sources
// with one thumbnail name, such as a.jpg and a.jpeg; a source that is another's thumbnail) form one group,
// made one after another in the order named, so that the result is what making them in sequence gives. Groups
// touch no common file and may be made at the same time. A source named again with the same thumbnail is made
// once.
//
// Files are told apart by their folder (device and inode, so "a.jpg" and "./a.jpg" are one) and their name.
std::vector<std::vector<std::string>> PlanRun(const std::vector<std::string>& files);
