#include "engine/JpegSupport.h"

#include <memory>

#include "graphics/PictureFormats.h"

namespace {

const char* const kClassName = "TJPEGImage";
const char* const kDescription = "JPEG Image File";

}  // namespace

TJpegSupport::TJpegSupport(TJPEGPixelFormat pixelFormat) : pixelFormat_(pixelFormat)
{
    const auto create = [pixelFormat]() -> std::unique_ptr<TGraphic> {
        return std::make_unique<TJPEGImage>(pixelFormat);
    };
    RegisterFileFormat("jpeg", kDescription, kClassName, create);
    RegisterFileFormat("jpg", kDescription, kClassName, create);
}

TJpegSupport::~TJpegSupport()
{
    UnregisterGraphicClass(kClassName);
}

TJPEGPixelFormat JpegPixelFormatForDepth(int bitsPerPixel)
{
    return bitsPerPixel <= 8 ? TJPEGPixelFormat::jf8Bit : TJPEGPixelFormat::jf24Bit;
}
