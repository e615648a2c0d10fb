/*
 * Drives JpegMemorySource's libjpeg callbacks by hand, without a real decompression. A Harness
 * holds a bare decompressor whose error exit longjmps back into Fill and whose message hook counts
 * warnings. The tests check that the first fill hands out the whole buffer, and that each fill
 * after the data is used up supplies a two-byte end-of-image marker with a JWRN_JPEG_EOF warning.
 * They also check that empty data is an error and how skipping moves within and beyond the data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <jerror.h>

#include "codec/JpegMemorySource.h"

namespace {

// A decompressor that is never created: the source only needs the error manager and its own pointer, and the
// test calls the source's functions as libjpeg would.
struct Harness {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    int warnings;
    int lastWarning;
    JpegMemorySource source;
};

// libjpeg's error_exit must not return; jumping to the buffer Fill armed turns an error into a
// return code.
void JumpBack(j_common_ptr cinfo)
{
    std::longjmp(static_cast<Harness*>(cinfo->client_data)->jump, 1);
}

void CountWarning(j_common_ptr cinfo, int level)
{
    auto* harness = static_cast<Harness*>(cinfo->client_data);
    // libjpeg passes level -1 for warnings and 0 or more for trace messages; only warnings are
    // counted.
    if (level < 0) {
        ++harness->warnings;
        harness->lastWarning = cinfo->err->msg_code;
    }
}

std::unique_ptr<Harness> MakeHarness(const std::vector<std::uint8_t>& data)
{
    // The harness lives on the heap at a fixed address, because client_data and every callback
    // reach it through that pointer.
    auto harness = std::make_unique<Harness>();
    harness->cinfo.err = jpeg_std_error(&harness->err);
    harness->err.error_exit = JumpBack;
    harness->err.emit_message = CountWarning;
    harness->cinfo.client_data = harness.get();
    AttachJpegMemorySource(&harness->cinfo, harness->source, data.data(), data.size());
    // init_source is called here, as libjpeg would call it before the first fill.
    harness->source.pub.init_source(&harness->cinfo);
    return harness;
}

// Returns the error code, or 0 when the fill succeeded.
int Fill(Harness& harness)
{
    // setjmp is armed in this frame before the fill, so a longjmp from JumpBack returns here with
    // the error's code.
    if (setjmp(harness.jump))
        return harness.err.msg_code;
    harness.source.pub.fill_input_buffer(&harness.cinfo);
    return 0;
}

std::vector<std::uint8_t> Counting(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    // Byte i holds i modulo 256, so a byte's value tells where in the data it came from.
    std::iota(data.begin(), data.end(), std::uint8_t(0));
    return data;
}

TEST(JpegMemorySource, HandsOutAllTheDataFromTheFirstByteAtTheFirstFill)
{
    const auto data = Counting(10000);
    auto harness = MakeHarness(data);
    std::vector<std::size_t> fills;
    std::vector<std::uint8_t> seen;
    while (seen.size() < data.size()) {
        ASSERT_EQ(Fill(*harness), 0);
        const jpeg_source_mgr& pub = harness->source.pub;
        fills.push_back(pub.bytes_in_buffer);
        seen.insert(seen.end(), pub.next_input_byte, pub.next_input_byte + pub.bytes_in_buffer);
    }
    // A single fill of all 10000 bytes shows the whole buffer is handed out at once, not in
    // pieces.
    EXPECT_EQ(fills, (std::vector<std::size_t>{10000}));
    EXPECT_EQ(seen, data);
    EXPECT_EQ(harness->warnings, 0);
}

TEST(JpegMemorySource, SuppliesAnEndOfImageMarkerWithAWarningOnceTheDataIsUsedUp)
{
    const auto data = Counting(10);
    auto harness = MakeHarness(data);
    ASSERT_EQ(Fill(*harness), 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Fill(*harness), 0);
        const jpeg_source_mgr& pub = harness->source.pub;
        ASSERT_EQ(pub.bytes_in_buffer, 2u);
        EXPECT_EQ(pub.next_input_byte[0], 0xFF);
        EXPECT_EQ(pub.next_input_byte[1], 0xD9);
        // The count rises by one each round, so every fill after the end brings the marker and a
        // warning, not only the first.
        EXPECT_EQ(harness->warnings, round);
        EXPECT_EQ(harness->lastWarning, JWRN_JPEG_EOF);
    }
}

TEST(JpegMemorySource, EmptyDataFailsAtTheFirstFill)
{
    const std::vector<std::uint8_t> data;
    auto harness = MakeHarness(data);
    EXPECT_EQ(Fill(*harness), JERR_INPUT_EMPTY);
}

struct SkipCase {
    const char* name;
    long skip;
    int nextByte;  // the byte the next read delivers; -1 for the inserted end-of-image marker
};

TEST(JpegMemorySource, SkipsWithinAndBeyondTheBytesHandedOut)
{
    const SkipCase cases[] = {
        {"within the fill", 100, 100},
        {"half way", 5000, 5000 & 0xFF},
        {"to the last byte", 9999, 9999 & 0xFF},
        {"to the end of the data", 10000, -1},
        {"far past the end of the data", 1000000, -1},
        {"nothing", 0, 0},
        {"a negative count", -5, 0},
    };
    const auto data = Counting(10000);
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto harness = MakeHarness(data);
        ASSERT_EQ(Fill(*harness), 0);
        harness->source.pub.skip_input_data(&harness->cinfo, c.skip);
        // Skipping to or past the end empties the buffer; the following fill then supplies the
        // marker, as libjpeg would trigger it.
        if (harness->source.pub.bytes_in_buffer == 0) {
            ASSERT_EQ(Fill(*harness), 0);
        }
        const jpeg_source_mgr& pub = harness->source.pub;
        if (c.nextByte < 0) {
            ASSERT_EQ(pub.bytes_in_buffer, 2u);
            EXPECT_EQ(pub.next_input_byte[0], 0xFF);
            EXPECT_EQ(pub.next_input_byte[1], 0xD9);
        } else {
            EXPECT_EQ(pub.next_input_byte[0], c.nextByte);
            // Example: skipping 5000 leaves 5000 bytes starting at value 5000 & 0xFF = 136; zero
            // and negative counts leave all 10000 in place.
            EXPECT_EQ(pub.bytes_in_buffer, 10000u - std::size_t(std::max(c.skip, 0L)));
        }
    }
}

TEST(JpegMemorySource, SkippingPastTheInsertedMarkerSuppliesItAgain)
{
    const auto data = Counting(3);
    auto harness = MakeHarness(data);
    ASSERT_EQ(Fill(*harness), 0);
    ASSERT_EQ(Fill(*harness), 0);
    // With only the 2-byte marker left, a skip of 50 empties the buffer.
    harness->source.pub.skip_input_data(&harness->cinfo, 50);
    ASSERT_EQ(harness->source.pub.bytes_in_buffer, 0u);
    ASSERT_EQ(Fill(*harness), 0);
    ASSERT_EQ(harness->source.pub.bytes_in_buffer, 2u);
    EXPECT_EQ(harness->source.pub.next_input_byte[1], 0xD9);
}

}  // namespace
