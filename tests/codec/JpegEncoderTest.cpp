#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <jpeglib.h>

#include "JpegFixtures.h"
#include "PinnedMemory.h"
#include "TestBitmaps.h"
#include "base/Exceptions.h"
#include "codec/JpegEncoder.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryBudget.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct ReferenceJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    unsigned char* out;
    unsigned long outSize;
};

void JumpBack(j_common_ptr cinfo)
{
    std::longjmp(static_cast<ReferenceJob*>(cinfo->client_data)->jump, 1);
}

bool RunReference(ReferenceJob& job, const std::vector<std::uint8_t>& rgb, int width, int height, bool progressive)
{
    jpeg_compress_struct& c = job.cinfo;
    c.err = jpeg_std_error(&job.err);
    job.err.error_exit = JumpBack;
    c.client_data = &job;
    if (setjmp(job.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &job.out, &job.outSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t(c.next_scanline) * width * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// The same settings with plain R, G, B input, straight through libjpeg.
std::vector<std::uint8_t> ReferenceEncoding(const std::vector<std::uint8_t>& rgb, int width, int height,
                                            bool progressive)
{
    auto job = std::make_unique<ReferenceJob>();
    *job = {};
    const bool ok = RunReference(*job, rgb, width, height, progressive);
    std::vector<std::uint8_t> file;
    if (ok)
        file.assign(job->out, job->out + job->outSize);
    std::free(job->out);
    EXPECT_TRUE(ok) << "reference encoding failed";
    return file;
}

// Lowers the address-space limit to what the process uses now plus headroom, so that no allocation of more
// than the headroom can succeed; the limit is restored on leaving.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom)
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(VirtualSizeBytes() + headroom);
        applied_ = VirtualSizeBytes() > 0 && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
    bool Applied() const { return applied_; }

private:
    static std::uint64_t VirtualSizeBytes()
    {
        std::FILE* f = std::fopen("/proc/self/status", "re");
        if (!f)
            return 0;
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, f) && std::sscanf(line, "VmSize: %llu kB", &kib) != 1) {
        }
        std::fclose(f);
        return kib * 1024;
    }

    rlimit saved_{};
    bool applied_ = false;
};

// Whether LeakSanitizer (the sanitizer build) finds memory that nothing points to any more; always 0 elsewhere.
int LeaksFound()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check();
#else
    return 0;
#endif
}

}  // namespace

// Every pixel format gives exactly the bytes that libjpeg makes of the same colours handed over as R, G, B.
TEST(EncodeJpeg, OutputEqualsPlainRgbInputOfTheSameColours)
{
    const TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit};
    const struct {
        int width;
        int height;
    } sizes[] = {{97, 61}, {640, 1}, {1, 640}, {1, 1}, {16, 16}};
    for (TPixelFormat format : formats)
        for (const auto& size : sizes)
            for (bool progressive : {false, true}) {
                SCOPED_TRACE(std::string(FormatName(format)) + " " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (progressive ? " progressive" : " baseline"));
                const auto bitmap = MakeBitmap(format, size.width, size.height);
                const std::vector<std::uint8_t> encoded = EncodeJpeg(*bitmap, 90, progressive);
                const std::vector<std::uint8_t> expected =
                    ReferenceEncoding(RgbOf(*bitmap), size.width, size.height, progressive);
                ASSERT_FALSE(expected.empty());
                EXPECT_TRUE(encoded == expected)
                    << "encoded " << encoded.size() << " bytes, expected " << expected.size();
            }
}

TEST(EncodeJpeg, DecodesToTheSizeAndColoursOfTheBitmap)
{
    const TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit};
    for (TPixelFormat format : formats)
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(FormatName(format)) + (progressive ? " progressive" : " baseline"));
            const auto bitmap = MakeBitmap(format, 130, 70);
            const fixtures::Decoded decoded = fixtures::DecodeJpeg(EncodeJpeg(*bitmap, 90, progressive));
            ASSERT_EQ(decoded.width, 130);
            ASSERT_EQ(decoded.height, 70);
            ASSERT_EQ(decoded.components, 3);
            const std::vector<std::uint8_t> original = RgbOf(*bitmap);
            long long totalError = 0;
            for (std::size_t i = 0; i < original.size(); ++i)
                totalError += std::abs(int(decoded.pixels[i]) - int(original[i]));
            // Quality 90 stays within a few levels on average, even on the palette picture's hard steps; swapped
            // or shifted channels would be off by tens.
            EXPECT_LT(double(totalError) / double(original.size()), 8.0);
            // The centres of the solid patches keep their colour closely, so no channels are swapped.
            const std::pair<int, int> centres[] = {{24, 8}, {8, 24}, {24, 24}, {88, 8}};
            for (const auto& centre : centres) {
                SCOPED_TRACE(std::to_string(centre.first) + "," + std::to_string(centre.second));
                const std::size_t at = (std::size_t(centre.second) * 130 + centre.first) * 3;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(decoded.pixels[at + c], original[at + c], 8) << "channel " << c;
            }
        }
}

TEST(EncodeJpeg, ThinThumbnailsAndTheLargestSideEncode)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{640, 1}, {1, 640}, {1, 1}, {65500, 1}, {1, 65500}, {2, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const auto bitmap = MakeBitmap(TPixelFormat::pfDevice, size.width, size.height);
        const fixtures::Decoded decoded = fixtures::DecodeJpeg(EncodeJpeg(*bitmap, 90, false));
        EXPECT_EQ(decoded.width, size.width);
        EXPECT_EQ(decoded.height, size.height);
    }
}

TEST(EncodeJpeg, SidesOverTheLimitRaiseJpegError40)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{65501, 1}, {1, 65501}, {65501, 2}, {70000, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const auto bitmap = MakeBitmap(TPixelFormat::pfDevice, size.width, size.height);
        try {
            EncodeJpeg(*bitmap, 90, false);
            ADD_FAILURE() << "encoded";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Message(), "JPEG error #40");
            EXPECT_EQ(e.Code(), 40);
        }
    }
}

TEST(EncodeJpeg, OutputThatCannotGrowRaisesTheMemoryStreamError)
{
    const auto bitmap = MakeBitmap(TPixelFormat::pfDevice, 400, 300);
    for (std::uint64_t budget : {std::uint64_t(1), std::uint64_t(20000)}) {
        SCOPED_TRACE(budget);
        PinnedMemory pin(budget);
        try {
            EncodeJpeg(*bitmap, 90, false);
            ADD_FAILURE() << "encoded";
        } catch (const EMemoryStreamError& e) {
            EXPECT_EQ(e.Message(), "Out of memory while expanding memory stream");
        }
    }
    EXPECT_FALSE(EncodeJpeg(*bitmap, 90, false).empty());
}

TEST(EncodeJpeg, BitmapWithoutPixelsIsRefused)
{
    const struct {
        int width;
        int height;
        const char* message;
    } cases[] = {
        {0, 0, "Cannot make a thumbnail of 0 x 0 pixels"},
        {0, 640, "Cannot make a thumbnail of 0 x 640 pixels"},
        {640, 0, "Cannot make a thumbnail of 640 x 0 pixels"},
        {-5, 3, "Cannot make a thumbnail of -5 x 3 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TBitmap bitmap;
        bitmap.SetSize(c.width, c.height);
        try {
            EncodeJpeg(bitmap, 90, false);
            ADD_FAILURE() << "encoded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A bitmap still owed its white makes its pixels only when the encoder looks at them. When they cannot be made,
// the encoding fails with "Out of system resources" before libjpeg is started, so nothing of libjpeg's is left
// behind (the sanitizer build's leak check sees it), whatever the format.
TEST(EncodeJpeg, BitmapWhosePixelsCannotBeMadeFailsBeforeLibjpegStarts)
{
    // The bitmap passes the size check against a generous budget, and its pixels (0.4 to 1.6 GB) exceed the headroom.
    const PinnedMemory pin(std::uint64_t(1) << 40);
    const TPixelFormat formats[] = {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit};
    for (TPixelFormat format : formats) {
        SCOPED_TRACE(FormatName(format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(20000, 20000);
        ASSERT_TRUE(bitmap.WhitePending());
        std::string message = "encoded";
        {
            const AddressSpaceLimit limit(std::uint64_t(256) << 20);
            ASSERT_TRUE(limit.Applied());
            try {
                EncodeJpeg(bitmap, 90, false);
            } catch (const EOutOfResources& e) {
                message = e.Message();
            }
        }
        EXPECT_EQ(message, "Out of system resources");
        EXPECT_EQ(LeaksFound(), 0);
    }
    // With room for them, the same pixels are made and encoded: white.
    TBitmap bitmap;
    bitmap.SetSize(40, 30);
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(EncodeJpeg(bitmap, 90, false));
    ASSERT_EQ(decoded.pixels.size(), std::size_t(40 * 30 * 3));
    EXPECT_TRUE(std::all_of(decoded.pixels.begin(), decoded.pixels.end(), [](std::uint8_t v) { return v >= 250; }));
}
