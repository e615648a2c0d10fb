#include "codec/ImageEncoder.h"

#include "codec/AvifEncoder.h"
#include "codec/JpegEncoder.h"
#include "codec/PngEncoder.h"
#include "codec/WebpEncoder.h"

std::vector<std::uint8_t> EncodeImage(const TBitmap& bitmap, const TEncoding& encoding)
{
    switch (encoding.format) {
    case TImageFormat::Webp:
        return EncodeWebp(bitmap, encoding.quality, encoding.iccProfile);
    case TImageFormat::Avif:
        return EncodeAvif(bitmap, encoding.quality, encoding.iccProfile);
    case TImageFormat::Png:
        return EncodePng(bitmap, encoding.iccProfile);
    case TImageFormat::Jpeg:
        break;
    }
    return EncodeJpeg(bitmap, encoding.quality, encoding.progressive, encoding.iccProfile, encoding.fullChroma);
}
