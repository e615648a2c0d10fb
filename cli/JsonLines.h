#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "thumbnail/ThumbnailBox.h"

// What --json says about one source when it is finished.
struct FileRecord {
    // FailedBefore: not tried, since the desktop's cache records that it failed before and has not changed since.
    enum Status { Made, Failed, UpToDate, FailedBefore };
    std::string source;
    std::optional<std::string> thumbnail;  // none when it has no thumbnail path (a collision still has one)
    std::optional<TThumbnailBox> size;     // the size asked for, told when a run asks for several
    Status status = Made;
    std::optional<int> width;  // of the thumbnail, when there is one to tell of
    std::optional<int> height;
    std::string error;  // the failure line's text after the path, for Failed
    std::vector<std::string> warnings;
};

// A JSON string for bytes that need not be UTF-8: valid UTF-8 stays as it is, '"', '\' and control characters
// are escaped, and each byte that is not part of valid UTF-8 becomes "\udcXX" (XX its value in hex), the lone
// surrogate Python's "surrogateescape" uses, so that the bytes can be had back.
std::string JsonString(const std::string& bytes);

// One object, on one line with its line end:
// {"source":...,"thumbnail":...,["size":...,]"status":"made"|"failed"|"up-to-date"|"failed-before","width":...,
//  "height":...,"error":...,
//  "warnings":[...]}; "error" only for a failure. "size" is a number for a longer side, a string for a box ("300x200").
std::string JsonLine(const FileRecord& record);

// The --json output on standard output: one line per finished source, each written whole, from any thread.
class JsonLines {
public:
    explicit JsonLines(bool enabled) : enabled_(enabled) {}
    bool Enabled() const { return enabled_; }
    void Write(const FileRecord& record);

private:
    const bool enabled_;
    std::mutex mutex_;
};
