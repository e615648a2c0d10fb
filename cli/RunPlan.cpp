#include "cli/RunPlan.h"

#include <sys/stat.h>

#include <map>
#include <numeric>
#include <set>

#include "base/PathParts.h"
#include "imaging/ThumbnailName.h"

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

EntryKey KeyOf(const std::string& path)
{
    const TPathParts parts = SplitPath(path);
    struct stat status {};
    if (stat(parts.folder.c_str(), &status) != 0)
        return {0, 0, path};
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
            parts.name};
}

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

std::vector<std::vector<std::string>> PlanRun(const std::vector<std::string>& files)
{
    // Union-find over the files: two files join when they share an entry, as source or as thumbnail.
    std::vector<std::size_t> parent(files.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::map<EntryKey, std::size_t> firstToTouch;
    std::vector<EntryKey> sources;
    sources.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources.push_back(KeyOf(files[i]));
        for (const EntryKey& key : {sources.back(), KeyOf(ThumbnailPath(files[i]))}) {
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

    std::vector<std::vector<std::string>> groups;
    std::map<std::size_t, std::size_t> groupOfRoot;
    std::set<EntryKey> made;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!made.insert(sources[i]).second)
            continue;
        const std::size_t root = Root(parent, i);
        const auto [slot, isNew] = groupOfRoot.emplace(root, groups.size());
        if (isNew)
            groups.emplace_back();
        groups[slot->second].push_back(files[i]);
    }
    return groups;
}
