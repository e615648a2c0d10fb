#include "bench/MemoryBound.h"

namespace {

// The allowance for the program itself (code, libraries, libjpeg's working memory), in bytes.
constexpr std::uint64_t kAllowance = 20 * 1000 * 1000;

}  // namespace

std::uint64_t WorkingRowBytes(const PhotoRecipe& photo)
{
    return std::uint64_t(photo.width) * 4 * 64;
}

// Whole MCUs of 16 x 16 pixels (4:2:0: four luma and two chroma blocks), 2 bytes a coefficient.
std::uint64_t CoefficientBytes(const PhotoRecipe& photo)
{
    if (photo.coding != PhotoCoding::Progressive)
        return 0;
    const std::uint64_t mcusAcross = (std::uint64_t(photo.width) + 15) / 16;
    const std::uint64_t mcusDown = (std::uint64_t(photo.height) + 15) / 16;
    return mcusAcross * mcusDown * 6 * 64 * 2;
}

std::uint64_t SingleFileMemoryBound(const PhotoRecipe& photo, std::uint64_t fileBytes, int thumbnailWidth,
                                    int thumbnailHeight)
{
    return fileBytes + WorkingRowBytes(photo) + CoefficientBytes(photo) +
           2 * std::uint64_t(thumbnailWidth) * std::uint64_t(thumbnailHeight) * 4 + kAllowance;
}
