#include "codec/JpegHeader.h"

#include "codec/JpegDecompressor.h"

JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size)
{
    JpegDecompressor decompressor(data, size);
    return ReadJpegHeader(decompressor);
}

JpegHeader ReadJpegHeader(JpegDecompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.Info();
    JpegHeader header;
    // libjpeg refuses sides above 65500, so both fit an int.
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.multipleScans = decompressor.HasMultipleScans();
    return header;
}
