#include "files/FileIdentity.h"

#include <sys/stat.h>

#include "base/Exceptions.h"

TFileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

std::optional<TFileIdentity> IdentityOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return IdentityOf(status);
}

std::optional<TFileIdentity> EntryIdentityOf(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return IdentityOf(status);
}

void RefuseReplacingSource(const std::string& path, const std::optional<TFileIdentity>& source)
{
    if (source && EntryIdentityOf(path) == source)
        throw EFCreateError(path, kThumbnailIsThePhotograph);
}
