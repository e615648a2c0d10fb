#include "cli/ThumbnailTarget.h"

#include <sys/stat.h>

#include "base/PathParts.h"
#include "files/FileIdentity.h"
#include "files/ThumbnailName.h"

std::string ThumbnailTarget(const std::string& source, const std::string& subfolder, const std::string& outputDir,
                            const std::string& namePattern, const TThumbnailBox& size)
{
    const std::string name = ThumbnailFileName(SplitPath(source).name, namePattern, size.Text());
    if (outputDir.empty())
        return WithName(source, name);
    std::string folder = outputDir;
    if (folder.back() != '/')
        folder += '/';
    if (!subfolder.empty())
        folder += subfolder + "/";
    return folder + name;
}

bool IsUpToDate(const std::string& source, const std::string& thumbnail)
{
    struct stat photo {};
    struct stat made {};
    if (stat(source.c_str(), &photo) != 0 || stat(thumbnail.c_str(), &made) != 0 || !S_ISREG(made.st_mode))
        return false;
    // The photograph itself is no thumbnail of it: making it is refused, not skipped.
    if (IdentityOf(made) == IdentityOf(photo))
        return false;
    if (made.st_mtim.tv_sec != photo.st_mtim.tv_sec)
        return made.st_mtim.tv_sec > photo.st_mtim.tv_sec;
    return made.st_mtim.tv_nsec >= photo.st_mtim.tv_nsec;
}
