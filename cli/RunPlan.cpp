#include "cli/RunPlan.h"

#include <sys/stat.h>

#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "base/PathParts.h"

namespace {

// A directory entry: the folder's device and inode and the name in it; a path whose folder cannot be looked
// at is known by its text alone.
struct EntryKey {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string name;

    bool operator<(const EntryKey& other) const
    {
        if (device != other.device)
            return device < other.device;
        if (inode != other.inode)
            return inode < other.inode;
        return name < other.name;
    }
};

// A folder path without empty and "." parts, so that "out//a" and "out/./a" are one folder.
std::string Tidy(const std::string& folder)
{
    std::string tidy = folder.empty() || folder[0] != '/' ? "" : "/";
    std::string::size_type start = 0;
    while (start <= folder.size()) {
        std::string::size_type end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        const std::string part = folder.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!tidy.empty() && tidy.back() != '/')
                tidy += '/';
            tidy += part;
        }
        start = end + 1;
    }
    return tidy.empty() ? "." : tidy;
}

EntryKey KeyOf(const std::string& path)
{
    const TPathParts parts = SplitPath(path);
    std::string folder = Tidy(parts.folder);
    std::string name = parts.name;
    // A thumbnail's folder may not exist yet: the rest of the path goes into the name.
    for (;;) {
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0)
            return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
                    name};
        if (folder == "." || folder == "/")
            return {0, 0, path};
        const TPathParts up = SplitPath(folder);
        name = up.name + "/" + name;
        folder = up.folder;
    }
}

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

RunPlan PlanRun(const std::vector<PlannedFile>& files)
{
    RunPlan plan;
    std::vector<EntryKey> sources;
    std::vector<EntryKey> thumbnails;
    sources.reserve(files.size());
    thumbnails.reserve(files.size());
    // Which files are made: the first of each source and thumbnail pair, unless its thumbnail is taken.
    std::vector<bool> made(files.size(), false);
    std::set<std::pair<EntryKey, EntryKey>> pairs;
    std::map<EntryKey, std::size_t> thumbnailOwner;
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources.push_back(KeyOf(files[i].source));
        thumbnails.push_back(KeyOf(files[i].thumbnail));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!pairs.emplace(sources[i], thumbnails[i]).second)
            continue;
        if (!(thumbnails[i] < sources[i]) && !(sources[i] < thumbnails[i])) {
            plan.collisions.push_back({i, i});
            continue;
        }
        const auto [owner, isNew] = thumbnailOwner.emplace(thumbnails[i], i);
        if (!isNew) {
            plan.collisions.push_back({i, owner->second});
            continue;
        }
        made[i] = true;
    }

    // Union-find over the files made: two files join when they share an entry, as source or as thumbnail.
    std::vector<std::size_t> parent(files.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::map<EntryKey, std::size_t> firstToTouch;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!made[i])
            continue;
        for (const EntryKey& key : {sources[i], thumbnails[i]}) {
            const auto [found, isNew] = firstToTouch.emplace(key, i);
            if (!isNew) {
                // The earlier file's root stays the root, so a group is listed where its first file was named.
                const std::size_t earlier = Root(parent, found->second);
                const std::size_t mine = Root(parent, i);
                if (earlier < mine)
                    parent[mine] = earlier;
                else
                    parent[earlier] = mine;
            }
        }
    }

    std::map<std::size_t, std::size_t> groupOfRoot;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!made[i])
            continue;
        const std::size_t root = Root(parent, i);
        const auto [slot, isNew] = groupOfRoot.emplace(root, plan.groups.size());
        if (isNew)
            plan.groups.emplace_back();
        plan.groups[slot->second].push_back(i);
    }
    return plan;
}
