#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "thumbnail/ThumbnailBox.h"

// One thumbnail of a run: its source, the path it goes to, and its size (the longer side or box asked for).
struct PlannedFile {
    std::string source;
    std::string thumbnail;
    TThumbnailBox size = TThumbnailBox();
};

// A file the run does not make because its thumbnail is not its to write: it is the thumbnail of an earlier
// file of the run (earlier names that file), or with earlier == file the source itself.
struct PlanCollision {
    std::size_t file;
    std::size_t earlier;
};

// The order a run makes its files in, as indices into the planned files. A run never replaces what it made
// itself: when two sources have one thumbnail (a.jpg and a.jpeg; two x1.jpg into one output folder), the first
// named is made and each later one is a collision. Files that touch the same file otherwise (the same source
// with two thumbnails; a source that is another's thumbnail) form one group, made one after another in the
// order named, so that the result is what making them in sequence gives. Groups touch no common file and may be
// made at the same time. A source named again with the same thumbnail is made once.
//
// Files are told apart by their folder (device and inode, so "a.jpg" and "./a.jpg" are one) and their name; a
// folder that does not exist yet by its nearest existing parent and the rest of its path.
struct RunPlan {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<PlanCollision> collisions;
};

RunPlan PlanRun(const std::vector<PlannedFile>& files);
