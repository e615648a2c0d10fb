#include "codec/ImageEncoder.h"

#include "base/Exceptions.h"
#include "codec/AvifEncoder.h"
#include "codec/JpegEncoder.h"
#include "codec/PngEncoder.h"
#include "codec/WebpEncoder.h"

std::vector<std::uint8_t> EncodeImage(const TBitmap& bitmap, const TEncoding& encoding)
{
    if (!encoding.text.empty() && encoding.format != TImageFormat::Png)
        throw EInvalidGraphic("Only a PNG file holds text chunks");
    switch (encoding.format) {
    case TImageFormat::Webp:
        return EncodeWebp(bitmap, encoding.quality, encoding.iccProfile, encoding.metadata);
    case TImageFormat::Avif:
        return EncodeAvif(bitmap, encoding.quality, encoding.iccProfile, encoding.metadata);
    case TImageFormat::Png: {
        std::vector<std::uint8_t> png = EncodePng(bitmap, encoding.iccProfile, encoding.text, encoding.fastPng);
        if (encoding.metadata.Empty())
            return png;
        return WithMetadata(png, TImageFormat::Png, encoding.metadata);
    }
    case TImageFormat::Jpeg:
        break;
    }
    std::vector<std::uint8_t> jpeg =
        EncodeJpeg(bitmap, encoding.quality, encoding.progressive, encoding.iccProfile, encoding.fullChroma);
    if (encoding.metadata.Empty())
        return jpeg;
    return WithMetadata(jpeg, TImageFormat::Jpeg, encoding.metadata);
}
