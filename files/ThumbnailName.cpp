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
        if (i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'z' || pattern[i + 1] == '%')) {
            ++i;
            continue;
        }
        return "the name pattern '" + pattern + "' holds a '%' that is not %s, %z or %%";
    }
    return {};
}

bool NamePatternHasSize(const std::string& pattern)
{
    for (std::string::size_type i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (pattern[i + 1] == 'z')
            return true;
        ++i;
    }
    return false;
}

std::string DefaultNamePattern(TImageFormat format, bool severalSizes)
{
    const char* extension = ".JPG";
    switch (format) {
    case TImageFormat::Jpeg:
        break;
    case TImageFormat::Webp:
        extension = ".webp";
        break;
    case TImageFormat::Avif:
        extension = ".avif";
        break;
    case TImageFormat::Png:
        extension = ".png";
        break;
    }
    return std::string("%s_thumb") + (severalSizes ? "_%z" : "") + extension;
}

std::string ThumbnailFileName(const std::string& sourceName, const std::string& pattern, const std::string& size)
{
    const std::string::size_type dot = sourceName.rfind('.');
    const std::string stem = dot == std::string::npos ? sourceName : sourceName.substr(0, dot);
    std::string name;
    for (std::string::size_type i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            name += pattern[i + 1] == 's' ? stem : pattern[i + 1] == 'z' ? size : std::string(1, pattern[i + 1]);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}
