#pragma once

#include <optional>
#include <string>

struct stat;

// A file or folder as the system knows it (device and inode), whatever path, spelling or link reaches it.
struct TFileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool operator==(const TFileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const TFileIdentity& other) const { return !(*this == other); }
    bool operator<(const TFileIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The identity stat or lstat gave.
TFileIdentity IdentityOf(const struct stat& status);
// What path names, links followed; none when it cannot be looked at.
std::optional<TFileIdentity> IdentityOf(const std::string& path);
// The entry path names itself, a link rather than what it points to (what a file saved there replaces).
std::optional<TFileIdentity> EntryIdentityOf(const std::string& path);

// Why a thumbnail is not written at a name that is the photograph's own file: a source that is a link to that
// name, or a second hard link, makes both one file, and replacing it would lose the photograph.
inline constexpr const char* kThumbnailIsThePhotograph = "It is the photograph itself";

// Raises EFCreateError for path with that reason when the entry path names is source (none: nothing to keep).
void RefuseReplacingSource(const std::string& path, const std::optional<TFileIdentity>& source);
