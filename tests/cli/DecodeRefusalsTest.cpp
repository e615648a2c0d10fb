#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

#include "JpegEdits.h"
#include "ThumbFixture.h"

// What each way of making a thumbnail refuses, through the real program: a file of more scans than libjpeg may
// read fails at once in every mode, also where the memory could never hold its decoding; arithmetic coding is made
// by the smooth thumbnail and refused by the window's drawing, as the window refuses it.

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

const std::vector<std::vector<std::string>> kModes = {{}, {"-a"}, {"--smooth"}, {"-a", "--smooth"}};

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text.empty() ? "(exact)" : text;
}

// libjpeg's own words for a message without parameters.
std::string LibjpegWords(int code)
{
    jpeg_error_mgr errors;
    jpeg_std_error(&errors);
    jpeg_common_struct common{};
    common.err = &errors;
    errors.msg_code = code;
    char words[JMSG_LENGTH_MAX];
    errors.format_message(&common, words);
    return words;
}

class DecodeRefusals : public ThumbFixture {};

// 999 copies of a colour photograph's first scan (DC, Ah 0, Al 1) declaring 16000 x 16000 pixels: libjpeg's
// reading stops at the 17th, where scans times pixels pass 2^32, after having warned that its component 2 repeats
// coefficient 0; those are the numbers of its message. A 300 MiB address space could never hold the 760 MB of
// coefficients a decoding would allocate: the file still fails with libjpeg's error, as it does without the limit.
TEST_F(DecodeRefusals, AScanBombFailsWithItsErrorInEveryModeAndUnderAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a 300 MiB address space";
#endif
    const std::string bomb =
        File("bomb.jpg",
             edits::WithRepeatedScan(
                 edits::WithDeclaredSize(
                     fixtures::MakeJpeg(fixtures::Recipe(16, 16, Colour::YCbCr, Coding::Progressive)), 16000, 16000),
                 999));
    const std::string line = bomb + ": JPEG error #14. Invalid progressive parameters Ss=2 Se=0 Ah=0 Al=1\n";
    for (const long long limit : {-1LL, 300LL << 20})
        for (const std::vector<std::string>& mode : kModes) {
            SCOPED_TRACE(Joined(mode) + (limit < 0 ? "" : ", 300 MiB of address space"));
            ThumbCall call;
            call.args = mode;
            call.args.insert(call.args.end(), {"-q", "-o", Path("out"), bomb});
            call.addressSpaceLimit = limit;
            const ThumbRun run = RunThumb(call);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, line);
        }
}

// An arithmetic-coded photograph and its Huffman-coded twin hold the same coefficients, so the smooth
// thumbnails of both are the same file; the window's drawing refuses arithmetic coding with the classic library's
// error, as the window does.
TEST_F(DecodeRefusals, ArithmeticCodingIsMadeSmoothAndRefusedByTheWindowsDrawing)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(120, 80);
    recipe.foreignSegments = true;
    const Bytes exif = edits::ExifOrientation(6);
    const std::string huffman = File("huffman.jpg", edits::InsertAt(fixtures::MakeJpeg(recipe), 2, exif));
    recipe.coding = Coding::Arithmetic;
    const Bytes arithmeticFile = edits::InsertAt(fixtures::MakeJpeg(recipe), 2, exif);
    ASSERT_EQ(edits::FindFrame(arithmeticFile).code, 0xC9);
    const std::string arithmetic = File("arithmetic.jpg", arithmeticFile);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const std::vector<std::string>& mode = kModes[i];
        SCOPED_TRACE(Joined(mode));
        const std::string out = Path("out" + std::to_string(i));
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-q", "-s", "50", "-o", out, arithmetic, huffman});
        const ThumbRun run = Thumb(args);
        const bool smooth = !mode.empty() && mode.back() == "--smooth";
        if (smooth) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Bytes made = fixtures::ReadFileBytes(out + "/arithmetic_thumb.JPG");
            ASSERT_FALSE(made.empty());
            EXPECT_TRUE(made == fixtures::ReadFileBytes(out + "/huffman_thumb.JPG"));
            EXPECT_EQ(SizeOf(out + "/arithmetic_thumb.JPG"),
                      mode.size() == 2 ? std::make_pair(33, 50) : std::make_pair(50, 33));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, arithmetic + ": JPEG error #1. " + LibjpegWords(JERR_ARITH_NOTIMPL) + "\n");
            EXPECT_TRUE(fixtures::ReadFileBytes(out + "/huffman_thumb.JPG").size() > 0);
        }
    }
}

}  // namespace
