#include "codec/IccProfile.h"

#include <cstdlib>
#include <cstring>

#include "codec/JpegErrorManager.h"
#include "codec/JpegMemorySource.h"

namespace {

// Plain data only: libjpeg's error exit may leave any step.
struct ProfileReading {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegMemorySource source;
    const std::uint8_t* data;
    std::size_t size;
    JOCTET* profile;
    unsigned int length;
    bool threeComponents;
    bool anyComponents;  // the profile is read whatever the file's colours
};

void CreateAndRead(void* context)
{
    auto* reading = static_cast<ProfileReading*>(context);
    jpeg_create_decompress(&reading->cinfo);
    AttachJpegMemorySource(&reading->cinfo, reading->source, reading->data, reading->size);
    jpeg_save_markers(&reading->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&reading->cinfo, TRUE);
    const J_COLOR_SPACE colour = reading->cinfo.jpeg_color_space;
    reading->threeComponents = reading->cinfo.num_components == 3 && (colour == JCS_YCbCr || colour == JCS_RGB);
    const bool wanted = reading->threeComponents || reading->anyComponents;
    if (wanted && !jpeg_read_icc_profile(&reading->cinfo, &reading->profile, &reading->length))
        reading->profile = nullptr;
}

void Destroy(void* context)
{
    jpeg_destroy_decompress(static_cast<j_decompress_ptr>(context));
}

}  // namespace

bool IsRgbIccProfile(const std::vector<std::uint8_t>& profile)
{
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

namespace {

std::vector<std::uint8_t> ReadProfile(const std::uint8_t* data, std::size_t size, bool anyComponents)
{
    if (size == 0)
        return {};
    ProfileReading reading{};
    reading.data = data;
    reading.size = size;
    reading.anyComponents = anyComponents;
    reading.cinfo.err = InitJpegErrorManager(reading.errors);
    const int code = CallJpeg(reading.errors, CreateAndRead, &reading);
    CallJpeg(reading.errors, Destroy, &reading.cinfo);
    std::vector<std::uint8_t> profile;
    if (code == 0 && reading.profile != nullptr) {
        // libjpeg hands the profile over in memory of malloc's.
        try {
            profile.assign(reading.profile, reading.profile + reading.length);
        } catch (...) {
            std::free(reading.profile);
            throw;
        }
    }
    std::free(reading.profile);
    return profile;
}

}  // namespace

std::vector<std::uint8_t> ReadIccProfile(const std::uint8_t* data, std::size_t size)
{
    return ReadProfile(data, size, true);
}

std::vector<std::uint8_t> ReadRgbIccProfile(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> profile = ReadProfile(data, size, false);
    if (!IsRgbIccProfile(profile))
        return {};
    return profile;
}
