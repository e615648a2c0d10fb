#include "codec/WebpEncoder.h"

#include <memory>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "base/Exceptions.h"
#include "codec/EncodedOutput.h"
#include "codec/RgbPixels.h"
#include "graphics/TBitmap.h"

namespace {

// vipsthumbnail's WebP defaults (libvips 8.14 webpsave): WebPConfigPreset(WEBP_PRESET_DEFAULT, Q), effort 4 as
// config.method, no smart_subsample (use_sharp_yuv 0), lossy.
constexpr int kMethod = 4;

struct PictureFree {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

struct MuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

struct DataClear {
    void operator()(WebPData* data) const { WebPDataClear(data); }
};

int WriteToOutput(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    return AppendEncodedBytes(*static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr), data, size) ? 1 : 0;
}

std::string EncodingErrorText(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        return "the first partition is larger than 512 KB";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "a partition is larger than 16 MB";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would be larger than 4 GB";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the picture's sides are out of range";
    default:
        return "libwebp error " + std::to_string(static_cast<int>(error));
    }
}

[[noreturn]] void ThrowEncodingError(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        throw EOutOfMemory();
    case VP8_ENC_ERROR_BAD_WRITE:
        throw EMemoryStreamError();
    default:
        throw EInvalidGraphic("WebP error", EncodingErrorText(error));
    }
}

[[noreturn]] void ThrowMuxError(WebPMuxError error, const char* what = "the ICC profile")
{
    if (error == WEBP_MUX_MEMORY_ERROR)
        throw EOutOfMemory();
    throw EInvalidGraphic("WebP error", std::string(what) + " cannot be added (libwebpmux error " +
                                            std::to_string(static_cast<int>(error)) + ")");
}

void SetChunk(WebPMux* mux, const char* fourcc, const std::uint8_t* data, std::size_t size, const char* what)
{
    if (size == 0)
        return;
    const WebPData chunk{data, size};
    const WebPMuxError set = WebPMuxSetChunk(mux, fourcc, &chunk, 0);
    if (set != WEBP_MUX_OK)
        ThrowMuxError(set, what);
}

// Rewrites the simple file libwebp made as an extended one with the profile in its ICCP chunk and the metadata in
// its EXIF and XMP chunks.
std::vector<std::uint8_t> WithChunks(const std::vector<std::uint8_t>& simple, const std::vector<std::uint8_t>& profile,
                                     const TMetadata& metadata)
{
    const WebPData bitstream{simple.data(), simple.size()};
    const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&bitstream, 0));
    if (!mux)
        throw EOutOfMemory();
    SetChunk(mux.get(), "ICCP", profile.data(), profile.size(), "the ICC profile");
    SetChunk(mux.get(), "EXIF", metadata.exif.data(), metadata.exif.size(), "the EXIF metadata");
    SetChunk(mux.get(), "XMP ", reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()), metadata.xmp.size(),
             "the XMP metadata");
    WebPData assembled;
    WebPDataInit(&assembled);
    const std::unique_ptr<WebPData, DataClear> assembledOwner(&assembled);
    const WebPMuxError made = WebPMuxAssemble(mux.get(), &assembled);
    if (made != WEBP_MUX_OK)
        ThrowMuxError(made);
    std::vector<std::uint8_t> output;
    if (!AppendEncodedBytes(output, assembled.bytes, assembled.size))
        throw EMemoryStreamError();
    return output;
}

}  // namespace

std::vector<std::uint8_t> EncodeWebp(const TBitmap& bitmap, int quality, const std::vector<std::uint8_t>& iccProfile,
                                     const TMetadata& metadata)
{
    const RgbPixels pixels(bitmap);
    if (pixels.Width() > WEBP_MAX_DIMENSION || pixels.Height() > WEBP_MAX_DIMENSION)
        throw EInvalidGraphic("A thumbnail of " + std::to_string(pixels.Width()) + " x " +
                              std::to_string(pixels.Height()) + " pixels is too large for WebP, at most " +
                              std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");

    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality)))
        throw EInvalidGraphic("WebP error", "libwebp is not the version the program was built with");
    config.method = kMethod;
    if (!WebPValidateConfig(&config))
        throw EInvalidGraphic("WebP error", "quality " + std::to_string(quality) + " is out of range");

    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        throw EInvalidGraphic("WebP error", "libwebp is not the version the program was built with");
    const std::unique_ptr<WebPPicture, PictureFree> pictureOwner(&picture);
    picture.width = pixels.Width();
    picture.height = pixels.Height();
    // Converted to YUV 4:2:0 as it is imported, as libvips hands its rows to libwebp.
    if (!WebPPictureImportRGB(&picture, pixels.Data(), static_cast<int>(pixels.Stride())))
        ThrowEncodingError(picture.error_code);

    std::vector<std::uint8_t> output;
    picture.writer = WriteToOutput;
    picture.custom_ptr = &output;
    if (!WebPEncode(&config, &picture))
        ThrowEncodingError(picture.error_code);
    if (iccProfile.empty() && metadata.exif.empty() && metadata.xmp.empty())
        return output;
    return WithChunks(output, iccProfile, metadata);
}
