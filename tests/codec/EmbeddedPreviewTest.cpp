#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "PreviewFixtures.h"
#include "codec/EmbeddedPreview.h"

namespace {

using previews::Bytes;
using Kind = TEmbeddedPreview::Kind;

const std::uint8_t kRed[3] = {200, 30, 30};
const std::uint8_t kBlue[3] = {30, 30, 200};

// The photograph and two previews of their own sizes, so that each is told apart by its header.
const Bytes& Photograph()
{
    static const Bytes bytes = previews::FlatJpeg(64, 48, kRed);
    return bytes;
}
const Bytes& Small()
{
    static const Bytes bytes = previews::FlatJpeg(32, 24, kBlue);
    return bytes;
}
const Bytes& Large()
{
    static const Bytes bytes = previews::FlatJpeg(48, 36, kBlue, nullptr, true);
    return bytes;
}

std::vector<TEmbeddedPreview> Find(const Bytes& file)
{
    return FindEmbeddedPreviews(file.data(), file.size());
}

// The preview's bytes are exactly expected's.
void ExpectBytes(const Bytes& file, const TEmbeddedPreview& preview, const Bytes& expected)
{
    ASSERT_LE(preview.offset + preview.size, file.size());
    EXPECT_EQ(Bytes(file.begin() + std::ptrdiff_t(preview.offset),
                    file.begin() + std::ptrdiff_t(preview.offset + preview.size)),
              expected);
}

struct ExifCase {
    const char* name;
    bool bigEndian;
    int orientation;
    // Worked out by hand: SOI 2, APP1 marker and length 4, "Exif\0\0" 6, TIFF header 8, IFD0 2 + 12 a tag + 4,
    // IFD1 2 + 2 x 12 + 4.
    std::size_t offset;
};

TEST(EmbeddedPreview, FindsExifsThumbnailWhereIfd1SaysInEitherByteOrder)
{
    const ExifCase cases[] = {
        {"II, IFD0 empty", false, 0, 2 + 4 + 6 + 8 + 6 + 30},
        {"MM, IFD0 empty", true, 0, 56},
        {"II, IFD0 with the orientation", false, 6, 68},
        {"MM, IFD0 with the orientation", true, 3, 68},
    };
    for (const ExifCase& c : cases) {
        SCOPED_TRACE(c.name);
        previews::ExifThumbnail exif;
        exif.bigEndian = c.bigEndian;
        exif.orientation = c.orientation;
        exif.thumbnail = Small();
        const Bytes file = previews::AfterSoi(Photograph(), previews::ExifSegment(exif));
        const std::vector<TEmbeddedPreview> found = Find(file);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, Kind::ExifThumbnail);
        EXPECT_EQ(found[0].type, 0u);
        EXPECT_EQ(found[0].offset, c.offset);
        EXPECT_EQ(found[0].size, Small().size());
        EXPECT_EQ(found[0].width, 32);
        EXPECT_EQ(found[0].height, 24);
        EXPECT_EQ(found[0].components, 3);
        ExpectBytes(file, found[0], Small());
    }
}

TEST(EmbeddedPreview, FindsTheMultiPictureImagesAfterThePhotographInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const Bytes file =
            previews::WithMultiPicture(Photograph(), {{0x010001, Small()}, {0x010002, Large()}}, bigEndian);
        // The photograph grows by its APP2 segment: marker and length 4, "MPF\0" 4, MP header 8, the index IFD of one
        // tag 2 + 12 + 4, and three entries of 16. The previews follow it.
        const std::size_t primary = Photograph().size() + 4 + 4 + 8 + 18 + 3 * 16;
        ASSERT_EQ(file.size(), primary + Small().size() + Large().size());
        const std::vector<TEmbeddedPreview> found = Find(file);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].kind, Kind::MultiPicture);
        EXPECT_EQ(found[0].type, 0x010001u);
        EXPECT_EQ(found[0].offset, primary);
        EXPECT_EQ(found[0].size, Small().size());
        EXPECT_EQ(found[0].width, 32);
        EXPECT_EQ(found[0].height, 24);
        ExpectBytes(file, found[0], Small());
        EXPECT_EQ(found[1].type, 0x010002u);
        EXPECT_EQ(found[1].offset, primary + Small().size());
        EXPECT_EQ(found[1].width, 48);
        EXPECT_EQ(found[1].height, 36);
        ExpectBytes(file, found[1], Large());
    }
}

TEST(EmbeddedPreview, ListsExifsThumbnailBeforeTheMultiPictureImages)
{
    previews::ExifThumbnail exif;
    exif.thumbnail = Small();
    const Bytes file = previews::WithMultiPicture(previews::AfterSoi(Photograph(), previews::ExifSegment(exif)),
                                                  {{0x010002, Large()}});
    const std::vector<TEmbeddedPreview> found = Find(file);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, Kind::ExifThumbnail);
    ExpectBytes(file, found[0], Small());
    EXPECT_EQ(found[1].kind, Kind::MultiPicture);
    ExpectBytes(file, found[1], Large());
}

struct TypeCase {
    const char* name;
    std::uint32_t attribute;
    bool listed;
};

TEST(EmbeddedPreview, ListsOnlyMultiPictureImagesOfThePhotographInJpeg)
{
    const TypeCase cases[] = {
        {"large thumbnail (VGA)", 0x010001, true},
        {"large thumbnail (full HD)", 0x010002, true},
        {"undefined, as Pillow writes it", 0x000000, true},
        {"with the dependent child flag", 0x40010002, true},
        {"a panorama's frame", 0x020001, false},
        {"a stereo pair's other eye", 0x020002, false},
        {"another angle", 0x020003, false},
        {"a data format other than JPEG", 0x01010002, false},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = previews::WithMultiPicture(Photograph(), {{c.attribute, Small()}});
        EXPECT_EQ(Find(file).size(), c.listed ? 1u : 0u);
    }
}

// A preview with one byte of its frame header changed.
Bytes WithFrameByte(const Bytes& jpeg, std::size_t field, std::uint8_t value)
{
    Bytes changed = jpeg;
    changed[edits::FindFrame(jpeg).offset + field] = value;
    return changed;
}

Bytes WithFrameMarker(const Bytes& jpeg, std::uint8_t marker)
{
    return WithFrameByte(jpeg, 1, marker);
}

struct HeaderCase {
    const char* name;
    Bytes preview;
    bool listed;
};

TEST(EmbeddedPreview, ListsOnlyPreviewsLibjpegDecodesAsAWholePicture)
{
    Bytes noSoi = Small();
    noSoi[1] = 0xD9;
    const HeaderCase cases[] = {
        {"baseline", Small(), true},
        {"progressive", Large(), true},
        {"extended sequential (SOF1)", WithFrameMarker(Small(), 0xC1), true},
        {"arithmetic (SOF9)", WithFrameMarker(Small(), 0xC9), true},
        {"lossless (SOF3)", WithFrameMarker(Small(), 0xC3), false},
        {"hierarchical (SOF5)", WithFrameMarker(Small(), 0xC5), false},
        {"12-bit samples", WithFrameByte(Small(), edits::kFramePrecision, 12), false},
        {"no height (a DNL's)", edits::WithDeclaredSize(Small(), 32, 0), false},
        {"no width", edits::WithDeclaredSize(Small(), 0, 24), false},
        {"two components", WithFrameByte(Small(), edits::kFrameComponents, 2), false},
        {"no SOI", noSoi, false},
        {"cut before its frame header", Bytes(Small().begin(), Small().begin() + 20), false},
        {"not a JPEG", Bytes(200, 0x55), false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        previews::ExifThumbnail exif;
        exif.thumbnail = c.preview;
        EXPECT_EQ(Find(previews::AfterSoi(Photograph(), previews::ExifSegment(exif))).size(), c.listed ? 1u : 0u);
        EXPECT_EQ(Find(previews::WithMultiPicture(Photograph(), {{0x010002, c.preview}})).size(), c.listed ? 1u : 0u);
    }
}

struct HostileCase {
    const char* name;
    Bytes file;
};

std::vector<HostileCase> HostileFiles()
{
    const auto exif = [](std::optional<std::uint32_t> offset, std::optional<std::uint32_t> length) {
        previews::ExifThumbnail e;
        e.thumbnail = Small();
        e.offset = offset;
        e.length = length;
        return previews::AfterSoi(Photograph(), previews::ExifSegment(e));
    };
    const auto mp = [](std::optional<std::uint32_t> offset, std::optional<std::uint32_t> size) {
        previews::MpImage image{0x010002, Small(), size, offset};
        return previews::WithMultiPicture(Photograph(), {image});
    };
    const std::uint32_t length = std::uint32_t(Small().size());
    // Where the previews truly are, and sizes that wrap past 2^32 from there to 16.
    previews::ExifThumbnail plain;
    plain.thumbnail = Small();
    const std::uint32_t exifAt = std::uint32_t(previews::ExifThumbnailAt(plain));
    const std::uint32_t mpAt = std::uint32_t(Photograph().size() + 34 + 2 * 16 - previews::kMpHeaderAt);
    // An IFD0 whose next-IFD offset points past the block.
    previews::ExifThumbnail far;
    far.thumbnail = Small();
    Bytes ifd1Beyond = previews::AfterSoi(Photograph(), previews::ExifSegment(far));
    // IFD0 (at 8 in the block, after SOI, APP1's marker and length and "Exif\0\0") holds no tag: its next-IFD
    // offset follows its count. 0x7FFFFFF0, little-endian.
    const std::size_t next = 2 + 4 + 6 + 8 + 2;
    EXPECT_EQ(ifd1Beyond[next], 8 + 2 + 4);
    ifd1Beyond[next] = 0xF0;
    ifd1Beyond[next + 1] = ifd1Beyond[next + 2] = 0xFF;
    ifd1Beyond[next + 3] = 0x7F;
    return {
        {"EXIF: the thumbnail one byte longer than the block", exif(std::nullopt, length + 1)},
        {"EXIF: the offset past the block", exif(0x7FFFFFF0, std::nullopt)},
        {"EXIF: offset and length wrapping past 2^32", exif(std::nullopt, 0u - exifAt + 16)},
        {"EXIF: the largest offset and length", exif(0xFFFFFFFF, 0xFFFFFFFF)},
        {"EXIF: IFD1 past the block", ifd1Beyond},
        {"MPF: the image one byte longer than the file", mp(std::nullopt, length + 1)},
        {"MPF: the offset past the file", mp(0x7FFFFFF0, std::nullopt)},
        {"MPF: offset and size wrapping past 2^32", mp(std::nullopt, 0u - mpAt + 16)},
        {"MPF: the largest offset and size", mp(0xFFFFFFFF, 0xFFFFFFFF)},
    };
}

TEST(EmbeddedPreview, ListsNoPreviewReachingBeyondItsBlockWhateverItsFieldsSay)
{
    for (const HostileCase& c : HostileFiles()) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the file's size, so that a read beyond it shows under the sanitizers.
        const Bytes file = c.file;
        EXPECT_TRUE(Find(file).empty());
    }
}

TEST(EmbeddedPreview, ReadsAFileCutAnywhereWithoutLeavingIt)
{
    previews::ExifThumbnail exif;
    exif.bigEndian = true;
    exif.orientation = 6;
    exif.thumbnail = Small();
    const Bytes whole = previews::WithMultiPicture(previews::AfterSoi(Photograph(), previews::ExifSegment(exif)),
                                                   {{0x010002, Large()}});
    ASSERT_EQ(Find(whole).size(), 2u);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes head(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        for (const TEmbeddedPreview& preview : Find(head)) {
            ASSERT_LE(preview.offset + preview.size, cut) << "cut at " << cut;
            // Only a preview whole in what is left: the Multi-Picture one is the last, cut last.
            EXPECT_TRUE(preview.kind == Kind::ExifThumbnail || cut == whole.size()) << "cut at " << cut;
        }
    }
}

TEST(EmbeddedPreview, ReadsNoMoreThanThirtyTwoEntriesOfTheIndex)
{
    // The photograph's entry and 40 images: the photograph and 31 images are read.
    const std::vector<previews::MpImage> images(40, previews::MpImage{0x010001, Small()});
    const Bytes file = previews::WithMultiPicture(Photograph(), images);
    const std::vector<TEmbeddedPreview> found = Find(file);
    ASSERT_EQ(found.size(), 31u);
    EXPECT_EQ(found.back().offset, found.front().offset + 30 * Small().size());
}

TEST(EmbeddedPreview, ReadsAnIndexThatDeclaresMoreEntriesThanItHoldsUpToItsEnd)
{
    Bytes file = previews::WithMultiPicture(Photograph(), {{0x010002, Small()}});
    // The MP Entry tag's count (bytes) at the index IFD (8) + 2 + 4: 0xFFFFFFF0 instead of 32.
    const std::size_t count = previews::kMpHeaderAt + 8 + 2 + 4;
    ASSERT_EQ(file[count], 32);
    file[count] = 0xF0;
    file[count + 1] = file[count + 2] = file[count + 3] = 0xFF;
    const std::vector<TEmbeddedPreview> found = Find(file);
    ASSERT_EQ(found.size(), 1u);
    ExpectBytes(file, found[0], Small());
}

TEmbeddedPreview Preview(int width, int height, int components = 3)
{
    TEmbeddedPreview preview;
    preview.width = width;
    preview.height = height;
    preview.components = components;
    preview.offset = std::size_t(width) * 100000 + std::size_t(height);  // tells them apart
    return preview;
}

struct ChoiceCase {
    const char* name;
    std::vector<TEmbeddedPreview> previews;
    TPreviewNeed need;
    int chosen;  // index in previews, or -1 for none
};

TEST(EmbeddedPreview, ChoosesTheSmallestLargeEnoughPreviewOfThePhotographsAspect)
{
    // A 600 x 400 photograph, 3 : 2. Within 1 % of it: 1.485 to 1.515, so of previews 200 high, 297 to 303 wide.
    const TPreviewNeed need256{600, 400, 3, 256};
    const ChoiceCase cases[] = {
        {"large enough", {Preview(300, 200)}, need256, 0},
        {"exactly as large as needed", {Preview(300, 200)}, {600, 400, 3, 300}, 0},
        {"one pixel too small", {Preview(300, 200)}, {600, 400, 3, 301}, -1},
        {"the smaller of two large enough", {Preview(1200, 800), Preview(300, 200), Preview(600, 400)}, need256, 1},
        {"the larger when the smaller is too small", {Preview(300, 200), Preview(1200, 800)}, {600, 400, 3, 301}, 1},
        {"wider by exactly 1 %", {Preview(303, 200)}, need256, 0},
        {"wider by more than 1 %", {Preview(304, 200)}, need256, -1},
        {"narrower by exactly 1 %", {Preview(297, 200)}, need256, 0},
        {"narrower by more than 1 %", {Preview(296, 200)}, need256, -1},
        {"letterboxed 16 : 9", {Preview(320, 180)}, need256, -1},
        {"letterboxed, beside a good one", {Preview(320, 180), Preview(1200, 800)}, need256, 1},
        {"turned", {Preview(200, 300)}, need256, -1},
        {"grey for a colour photograph", {Preview(300, 200, 1)}, need256, -1},
        {"none", {}, need256, -1},
        {"a portrait photograph", {Preview(200, 300)}, {400, 600, 3, 256}, 0},
        {"a photograph without sides", {Preview(300, 200)}, {0, 0, 3, 256}, -1},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TEmbeddedPreview> chosen = ChooseEmbeddedPreview(c.previews, c.need);
        if (c.chosen < 0) {
            EXPECT_FALSE(chosen) << chosen->width << " x " << chosen->height;
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->offset, c.previews[std::size_t(c.chosen)].offset);
    }
}

}  // namespace
