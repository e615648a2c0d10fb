#pragma once

#include <string>

// Seconds spent in each step of one thumbnail, in the order the command takes them.
struct ThumbnailPathTimes {
    double load = 0;     // the file into memory and its header read
    double draw = 0;     // DrawThumbnail: the size, then libjpeg's rows decoded and sampled into it in one pass
    double preview = 0;  // the preview's own bitmap and the same-size copy into it
    double save = 0;     // SaveThumbnail: the take-over, then encode, write, flush, rename
    double total = 0;
    // Measured after the path, on the same thumbnail: the encoding alone, and the durable write of the same
    // bytes alone (temporary file, write, fsync, rename, directory fsync), so the save can be split.
    double encodeAlone = 0;
    double writeAlone = 0;
    int width = 0;
    int height = 0;
};

// Makes the thumbnail of source at target size n with the engine's own steps (load, DrawThumbnail,
// SaveThumbnail), as the thumbnail command takes them once its dialog has returned the path, with the window's
// preview copy between them, and saves it beside the source. Raises whatever the
// command would raise.
ThumbnailPathTimes RunThumbnailPath(const std::string& source, int n);

// One line of "key=value" figures, for the parent process to read.
std::string FormatThumbnailPathTimes(const ThumbnailPathTimes& times);
