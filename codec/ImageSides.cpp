#include "codec/ImageSides.h"

#include <cstring>
#include <memory>

#include <png.h>
#include <webp/decode.h>

#include "codec/AvifLibrary.h"
#include "codec/JpegHeader.h"

namespace {

struct AvifDecoderFree {
    void operator()(avifDecoder* decoder) const { Avif().avifDecoderDestroy(decoder); }
};

std::optional<TImageSides> PngSides(const std::uint8_t* data, std::size_t size)
{
    // The IHDR chunk comes first, right after the signature: its width and height, big-endian.
    if (size < 24 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto read = [&](std::size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
               std::uint32_t(data[at + 3]);
    };
    const std::uint32_t width = read(16);
    const std::uint32_t height = read(20);
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX)
        return std::nullopt;
    return TImageSides{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<TImageSides> AvifSides(const std::uint8_t* data, std::size_t size)
{
    try {
        const std::unique_ptr<avifDecoder, AvifDecoderFree> decoder(Avif().avifDecoderCreate());
        if (!decoder || Avif().avifDecoderSetIOMemory(decoder.get(), data, size) != AVIF_RESULT_OK ||
            Avif().avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
            return std::nullopt;
        return TImageSides{static_cast<int>(decoder->image->width), static_cast<int>(decoder->image->height)};
    } catch (...) {
        // Without libavif nothing tells the sides.
        return std::nullopt;
    }
}

}  // namespace

std::optional<TImageSides> ImageSides(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        try {
            const JpegHeader header = ReadJpegHeader(data, size);
            return TImageSides{header.width, header.height};
        } catch (...) {
            return std::nullopt;
        }
    }
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0)
        return PngSides(data, size);
    int width = 0;
    int height = 0;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return WebPGetInfo(data, size, &width, &height) ? std::optional<TImageSides>({width, height}) : std::nullopt;
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0)
        return AvifSides(data, size);
    return std::nullopt;
}
