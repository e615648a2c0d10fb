#include "files/ThumbnailName.h"

#include "base/PathParts.h"

std::string ThumbnailPath(const std::string& source)
{
    return WithName(source, ThumbnailFileName(SplitPath(source).name, kDefaultNamePattern));
}

bool IsDefaultThumbnailName(const std::string& name)
{
    // What the default patterns put after the source's name: "_thumb.JPG", or with several sizes "_thumb_", the
    // size (digits, or two joined by an 'x') and ".JPG".
    const std::string single = std::string(kDefaultNamePattern).substr(2);
    if (name.size() >= single.size() && name.compare(name.size() - single.size(), single.size(), single) == 0)
        return true;
    const std::string extension = ".JPG";
    const std::string::size_type marker = name.rfind("_thumb_");
    if (marker == std::string::npos || name.size() < extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::string size = name.substr(marker + 7, name.size() - extension.size() - marker - 7);
    const std::string::size_type cross = size.find('x');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    return cross == std::string::npos ? digits(size) : digits(size.substr(0, cross)) && digits(size.substr(cross + 1));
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
