/*
 * Registers JPEG pictures under the jpeg and jpg extensions with a factory for TJPEGImage, only
 * once, and removes them again on DoneJpegSupport.
 */
#include "imaging/JpegSupport.h"

#include <memory>

#include "imaging/TJPEGImage.h"
#include "graphics/PictureFormats.h"
#include "graphics/ScreenDepth.h"

namespace {

const char* const kClassName = "TJPEGImage";
const char* const kDescription = "JPEG Image File";

bool registered = false;

std::unique_ptr<TGraphic> CreateJPEGImage()
{
    return std::make_unique<TJPEGImage>();
}

}  // namespace

void InitJpegSupport()
{
    // A second call without DoneJpegSupport in between does nothing.
    if (registered)
        return;
    // A display of 256 colours or fewer shows paletted pictures best, so pictures decode to 8 bits there.
    TJPEGImage::SetDefaultPixelFormat(ScreenColorDepth() <= 8 ? TJPEGPixelFormat::jf8Bit
                                                               : TJPEGPixelFormat::jf24Bit);
    RegisterFileFormat("jpeg", kDescription, kClassName, CreateJPEGImage);
    RegisterFileFormat("jpg", kDescription, kClassName, CreateJPEGImage);
    registered = true;
}

void DoneJpegSupport()
{
    if (!registered)
        return;
    // Both extensions were registered under this one class name.
    UnregisterGraphicClass(kClassName);
    registered = false;
}
