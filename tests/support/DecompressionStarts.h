#pragma once

#include <atomic>

// How many times libjpeg has started decompressing in this process (jpeg_start_decompress, counted through its
// link-time wrap): where it allocates a picture's buffers, so a count shows which paths decode and how often.
std::atomic<int>& DecompressionStarts();
