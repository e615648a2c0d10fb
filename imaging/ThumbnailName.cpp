/*
 * Builds thumbnail paths and names from a source name, and checks name patterns where %s stands
 * for the stem and %% for a percent sign.
 */
#include "imaging/ThumbnailName.h"

std::string ThumbnailPath(const std::string& source)
{
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so a byte-wise scan never mistakes one of
    // them for a delimiter.
    const std::string::size_type delimiter = source.find_last_of("./");
    std::string result = source;
    // Only a dot after the last slash is an extension: "a.b/photo" becomes "a.b/photo_thumb.JPG",
    // and "x/p.jpg" becomes "x/p_thumb.JPG".
    if (delimiter != std::string::npos && source[delimiter] == '.')
        result.erase(delimiter);
    result += "_thumb.JPG";
    return result;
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
        // Skips the escaped character, so "%%s" passes as a literal percent followed by s.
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
        // A lone trailing % is copied as it is; any other escaped character is copied without its
        // %.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            name += pattern[i + 1] == 's' ? stem : std::string(1, pattern[i + 1]);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}
