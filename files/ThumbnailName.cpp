#include "files/ThumbnailName.h"

#include "base/PathParts.h"

std::string ThumbnailPath(const std::string& source)
{
    return WithName(source, ThumbnailFileName(SplitPath(source).name, kDefaultNamePattern));
}

bool IsDefaultThumbnailName(const std::string& name)
{
    // What the default pattern puts after the source's name.
    const std::string suffix = std::string(kDefaultNamePattern).substr(2);
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string NamePatternError(const std::string& pattern)
{
    if (pattern.empty())
        return "the name pattern is empty";
    if (pattern.find('/') != std::string::npos)
        return "the name pattern '" + pattern + "' holds a '/'";
    for (std::string::size_type i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == '%')) {
            ++i;
            continue;
        }
        return "the name pattern '" + pattern + "' holds a '%' that is not %s or %%";
    }
    return {};
}

std::string ThumbnailFileName(const std::string& sourceName, const std::string& pattern)
{
    const std::string::size_type dot = sourceName.rfind('.');
    const std::string stem = dot == std::string::npos ? sourceName : sourceName.substr(0, dot);
    std::string name;
    for (std::string::size_type i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            name += pattern[i + 1] == 's' ? stem : std::string(1, pattern[i + 1]);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}
