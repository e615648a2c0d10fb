#include "cli/ThumbnailTarget.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/Exceptions.h"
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

void MakeFolderOf(const std::string& path)
{
    const TPathParts parts = SplitPath(path);
    const std::string& folder = parts.folder;
    if (parts.name == path || folder == "/")
        return;
    // Each folder on the way from the top, so that the first one missing is made first; another job may make
    // the same folder at the same moment, which is as good.
    for (std::string::size_type end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string step = folder.substr(0, end);
        if (mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            struct stat status {};
            if (stat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                throw EFCreateError(path, std::generic_category().message(error));
        }
        if (end == std::string::npos)
            break;
    }
    // mkdir leaves a link alone, also one that points nowhere or to itself: following it says why it is no folder.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        throw EFCreateError(path, std::generic_category().message(errno));
    if (!S_ISDIR(status.st_mode))
        throw EFCreateError(path, std::generic_category().message(ENOTDIR));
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
