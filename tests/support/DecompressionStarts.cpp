#include "DecompressionStarts.h"

#include <cstdio>

#include <jpeglib.h>

std::atomic<int>& DecompressionStarts()
{
    static std::atomic<int> starts{0};
    return starts;
}

extern "C" boolean __real_jpeg_start_decompress(j_decompress_ptr cinfo);

extern "C" boolean __wrap_jpeg_start_decompress(j_decompress_ptr cinfo)
{
    ++DecompressionStarts();
    return __real_jpeg_start_decompress(cinfo);
}
