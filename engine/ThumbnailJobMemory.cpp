#include "engine/ThumbnailJobMemory.h"

#include "base/RoundUp.h"
#include "engine/TJPEGImage.h"
#include "thumbnail/ThumbnailSize.h"

namespace {

// The encoder writes 2 x 2 subsampled YCbCr: per 16 x 16 block of pixels six 8 x 8 blocks, which even at their
// worst take no more than 3 bytes a pixel (libjpeg-turbo's tjBufSize bound), plus the headers. The output
// doubles as it grows, so it may hold up to twice that; a progressive encoding also keeps every block's
// coefficients, 1.5 of 2 bytes each a pixel.
std::uint64_t EncodingBytes(std::uint64_t width, std::uint64_t height, bool progressive)
{
    const std::uint64_t padded = RoundUp(width, 16) * RoundUp(height, 16);
    return 2 * (padded * 3 + 2048) + (progressive ? padded * 3 : 0);
}

}  // namespace

std::uint64_t ThumbnailJobBytes(const TJPEGImage& picture, int n, JpegCodings codings)
{
    if (picture.Empty())
        return picture.FileBytes();
    const TThumbnailSize size = ThumbnailSize(n, picture.Width(), picture.Height());
    const std::uint64_t width = size.Width > 0 ? std::uint64_t(size.Width) : 0;
    const std::uint64_t height = size.Height > 0 ? std::uint64_t(size.Height) : 0;
    const std::uint64_t thumbnail = width * 4 * height;
    const std::uint64_t copy = RoundUp(width * 3, 4) * height;
    return picture.FileBytes() + picture.DecodingBytes(codings) + thumbnail + copy +
           EncodingBytes(width, height, picture.ProgressiveEncoding());
}
