#include "codec/AvifEncoder.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/Exceptions.h"
#include "codec/AvifLibrary.h"
#include "codec/EncodedOutput.h"
#include "codec/RgbPixels.h"
#include "graphics/TBitmap.h"

namespace {

// vipsthumbnail's AVIF default (libvips 8.14 heifsave) is effort 4, which it hands to libheif as speed 9 - 4 = 5,
// and libheif to libaom as cpu-used 5 in all-intra mode; libavif gives speed 5 to libaom the same way.
constexpr int kSpeed = 5;

struct ImageDestroy {
    void operator()(avifImage* image) const { Avif().avifImageDestroy(image); }
};

struct EncoderDestroy {
    void operator()(avifEncoder* encoder) const { Avif().avifEncoderDestroy(encoder); }
};

struct RWDataFree {
    void operator()(avifRWData* data) const { Avif().avifRWDataFree(data); }
};

[[noreturn]] void ThrowAvifError(avifResult result, const char* diagnostics)
{
    if (result == AVIF_RESULT_OUT_OF_MEMORY)
        throw EOutOfMemory();
    std::string reason = Avif().avifResultToString(result);
    if (diagnostics != nullptr && diagnostics[0] != '\0')
        reason += ": " + std::string(diagnostics);
    throw EInvalidGraphic("AVIF error", reason);
}

}  // namespace

int AvifQuantizerOfQuality(int quality)
{
    const int clamped = std::clamp(quality, 0, 100);
    return ((100 - clamped) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

std::vector<std::uint8_t> EncodeAvif(const TBitmap& bitmap, int quality, const std::vector<std::uint8_t>& iccProfile,
                                     const TMetadata& metadata)
{
    const RgbPixels pixels(bitmap);

    const std::unique_ptr<avifImage, ImageDestroy> image(
        Avif().avifImageCreate(static_cast<std::uint32_t>(pixels.Width()), static_cast<std::uint32_t>(pixels.Height()),
                               8, AVIF_PIXEL_FORMAT_YUV420));
    if (!image)
        throw EOutOfMemory();
    if (!iccProfile.empty())
        Avif().avifImageSetProfileICC(image.get(), iccProfile.data(), iccProfile.size());
    if (!metadata.exif.empty())
        Avif().avifImageSetMetadataExif(image.get(), metadata.exif.data(), metadata.exif.size());
    if (!metadata.xmp.empty())
        Avif().avifImageSetMetadataXMP(image.get(), reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()),
                                       metadata.xmp.size());

    avifRGBImage rgb;
    Avif().avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    // libavif only reads the pixels it converts.
    rgb.pixels = const_cast<std::uint8_t*>(pixels.Data());
    rgb.rowBytes = static_cast<std::uint32_t>(pixels.Stride());
    const avifResult converted = Avif().avifImageRGBToYUV(image.get(), &rgb);
    if (converted != AVIF_RESULT_OK)
        ThrowAvifError(converted, nullptr);

    const std::unique_ptr<avifEncoder, EncoderDestroy> encoder(Avif().avifEncoderCreate());
    if (!encoder)
        throw EOutOfMemory();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    // One thread per picture: the command line runs one job per core.
    encoder->maxThreads = 1;
    encoder->speed = kSpeed;
    // libavif 1.x and libheif (vipsthumbnail's path) hand a quality to libaom as its cq-level in constant-quality
    // mode, with the quantizer free over its whole range; libavif 0.11 takes the same through these settings.
    encoder->minQuantizer = AVIF_QUANTIZER_BEST_QUALITY;
    encoder->maxQuantizer = AVIF_QUANTIZER_WORST_QUALITY;
    Avif().avifEncoderSetCodecSpecificOption(encoder.get(), "end-usage", "q");
    Avif().avifEncoderSetCodecSpecificOption(encoder.get(), "cq-level",
                                             std::to_string(AvifQuantizerOfQuality(quality)).c_str());

    avifRWData encoded = AVIF_DATA_EMPTY;
    const std::unique_ptr<avifRWData, RWDataFree> encodedOwner(&encoded);
    const avifResult written = Avif().avifEncoderWrite(encoder.get(), image.get(), &encoded);
    if (written != AVIF_RESULT_OK)
        ThrowAvifError(written, encoder->diag.error);

    std::vector<std::uint8_t> output;
    if (!AppendEncodedBytes(output, encoded.data, encoded.size))
        throw EMemoryStreamError();
    return output;
}
