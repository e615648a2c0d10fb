#pragma once

#include <string>

// A size asked for: the longer side n, read as the window reads its box (a plain size), or a box of width x height
// (-s 300x200) that the thumbnail fits inside or, cropped, fills. A plain size keeps n in both sides.
struct TThumbnailBox {
    int width = 640;
    int height = 640;
    bool box = false;

    static TThumbnailBox Longer(int n) { return {n, n, false}; }
    static TThumbnailBox Of(int width, int height) { return {width, height, true}; }

    // How the size is written (the name's %z, --json): "640", or "300x200" for a box.
    std::string Text() const;

    bool operator==(const TThumbnailBox& o) const { return width == o.width && height == o.height && box == o.box; }
    bool operator!=(const TThumbnailBox& o) const { return !(*this == o); }
};

// How a thumbnail meets its box (tolvaner-thumb --crop): fitted inside it, or filling it with the excess cut
// evenly from both ends (Centre) or where there is least to look at (Attention).
enum class TCrop { None, Centre, Attention };
