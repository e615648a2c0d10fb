#include "base/PathParts.h"

TPathParts SplitPath(const std::string& path)
{
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so a byte-wise scan never mistakes one of
    // them for a delimiter.
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string WithName(const std::string& path, const std::string& name)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}
