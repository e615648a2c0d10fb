#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "codec/ExifOrientation.h"

// The EXIF reader on any bytes: it stays inside them (the copy is exactly their size, so the sanitizers catch a
// read beyond) and always names one of the eight orientations. A file cut anywhere still reads without fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> copy(data, data + size);
    const int orientation = ReadExifOrientation(copy.data(), copy.size());
    FUZZ_CHECK(orientation >= 1 && orientation <= 8);
    for (std::size_t cut = 0; cut < size && cut < 64; ++cut) {
        const std::vector<std::uint8_t> head(data, data + cut);
        const int shorter = ReadExifOrientation(head.data(), head.size());
        FUZZ_CHECK(shorter >= 1 && shorter <= 8);
    }
    return 0;
}
