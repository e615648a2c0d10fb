#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ColourReference.h"
#include "JpegEdits.h"
#include "JpegFixtures.h"
#include "base/Exceptions.h"
#include "codec/ColourTransform.h"
#include "codec/JpegDecompressor.h"
#include "codec/JpegScanLimit.h"
#include "graphics/TBitmap.h"
#include "memory/MemoryReservation.h"
#include "memory/MemoryShare.h"
#include "thumbnail/SmoothThumbnail.h"

// A smooth thumbnail decoded at 1/8 from a progressive file stops reading after the last scan its pixels need, and
// its pixels are those the decoding of the whole file gives. The whole file's decoding is the one the program made
// before it stopped early, obtained here by a link-time wrap of the walk over the file's scan headers that makes
// the walk report a file it cannot follow; where each decoding ended is caught by wraps of libjpeg's two ends.

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::Coding;
using fixtures::Colour;

// Set by the test: the decoding reads every scan, as before the early stop.
bool readWhole = false;

// Where libjpeg's last decoding ended: the scans it had begun, the bytes of the file it had not taken, and whether
// it was abandoned (jpeg_abort_decompress) rather than finished (jpeg_finish_decompress).
struct DecodingEnd {
    int scans = -1;
    std::size_t unread = 0;
    bool abandoned = false;
};
DecodingEnd lastEnd;

void RecordEnd(j_decompress_ptr cinfo, bool abandoned)
{
    lastEnd.scans = cinfo->input_scan_number;
    lastEnd.unread = cinfo->src != nullptr ? cinfo->src->bytes_in_buffer : 0;
    lastEnd.abandoned = abandoned;
}

}  // namespace

extern "C" ScanProgression __real__Z19ReadScanProgressionRK22jpeg_decompress_structPKhm(
    const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size);

extern "C" ScanProgression __wrap__Z19ReadScanProgressionRK22jpeg_decompress_structPKhm(
    const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size)
{
    ScanProgression progression = __real__Z19ReadScanProgressionRK22jpeg_decompress_structPKhm(header, data, size);
    if (readWhole)
        progression.refused = true;
    return progression;
}

extern "C" void __real_jpeg_abort_decompress(j_decompress_ptr cinfo);
extern "C" void __wrap_jpeg_abort_decompress(j_decompress_ptr cinfo)
{
    RecordEnd(cinfo, true);
    __real_jpeg_abort_decompress(cinfo);
}

extern "C" boolean __real_jpeg_finish_decompress(j_decompress_ptr cinfo);
extern "C" boolean __wrap_jpeg_finish_decompress(j_decompress_ptr cinfo)
{
    RecordEnd(cinfo, false);
    return __real_jpeg_finish_decompress(cinfo);
}

namespace {

jpeg_scan_info Scan(std::initializer_list<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info scan{};
    for (const int c : components)
        scan.component_index[scan.comps_in_scan++] = c;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = al;
    return scan;
}

enum class Script {
    Libjpeg,          // jpeg_simple_progression: DC of all components at once, first and refinement
    DcWhole,          // DC of all components exact in one scan, then the chroma's AC, then the first component's
    DcPerComponent,   // each component's DC and AC first at half precision, then the chroma's AC, each DC and
                      // last the first component's AC refined
    Bands,            // each component's DC, then each component's AC in bands of eight
    ChromaWithoutAc,  // DC of all components at once, then the first component's AC only
    DcNeverExact,     // DC of all components at half precision, never refined, then every component's AC
    ChromaAcInexact,  // DC of all components at once, the chroma's AC at half precision, never refined, then the
                      // first component's AC
};

std::vector<jpeg_scan_info> ScriptScans(Script script, int components)
{
    std::vector<jpeg_scan_info> scans;
    switch (script) {
    case Script::Libjpeg:
    case Script::Bands:
        break;
    case Script::DcWhole:
        scans.push_back(Scan({0, 1, 2, 3}, 0, 0, 0, 0));
        scans.back().comps_in_scan = components;
        for (int c = 1; c < components; ++c)
            scans.push_back(Scan({c}, 1, 63, 0, 0));
        scans.push_back(Scan({0}, 1, 5, 0, 0));
        scans.push_back(Scan({0}, 6, 63, 0, 0));
        break;
    case Script::DcPerComponent:
        for (int c = 0; c < components; ++c) {
            scans.push_back(Scan({c}, 0, 0, 0, 1));
            scans.push_back(Scan({c}, 1, 63, 0, 1));
        }
        for (int c = 1; c < components; ++c)
            scans.push_back(Scan({c}, 1, 63, 1, 0));
        for (int c = 0; c < components; ++c)
            scans.push_back(Scan({c}, 0, 0, 1, 0));
        scans.push_back(Scan({0}, 1, 63, 1, 0));
        break;
    case Script::ChromaWithoutAc:
        scans.push_back(Scan({0, 1, 2}, 0, 0, 0, 0));
        scans.push_back(Scan({0}, 1, 63, 0, 0));
        break;
    case Script::ChromaAcInexact:
        scans.push_back(Scan({0, 1, 2}, 0, 0, 0, 0));
        scans.push_back(Scan({1}, 1, 63, 0, 1));
        scans.push_back(Scan({2}, 1, 63, 0, 1));
        scans.push_back(Scan({0}, 1, 63, 0, 0));
        break;
    case Script::DcNeverExact:
        scans.push_back(Scan({0, 1, 2}, 0, 0, 0, 1));
        for (int c = 0; c < components; ++c)
            scans.push_back(Scan({c}, 1, 63, 0, 0));
        break;
    }
    return scans;
}

struct FileCase {
    const char* label;
    Colour colour;
    int hSampling, vSampling;  // of the first component; 0 keeps libjpeg's (2 x 2 for YCbCr and YCCK)
    Script script;
    bool arithmetic;
    int restartRows;
    int scans;  // the file's scans
    int stop;   // the scan the decoding at 1/8 stops after, counted from the script; 0 when it reads them all
};

// Counted by hand: at 1/8 libjpeg decodes a component sampled like the first one at one sample per block, from
// its DC alone; the chroma of 4:2:0 (and of YCCK, whose Y and K are 2 x 2) at two per block, from all its
// coefficients. So the decoding needs every DC scan, and every scan of such chroma.
const FileCase kFiles[] = {
    {"4:2:0, libjpeg's progression", Colour::YCbCr, 2, 2, Script::Libjpeg, false, 0, 10, 9},
    {"4:2:2, libjpeg's progression", Colour::YCbCr, 2, 1, Script::Libjpeg, false, 0, 10, 7},
    {"4:4:4, libjpeg's progression", Colour::YCbCr, 1, 1, Script::Libjpeg, false, 0, 10, 7},
    {"grey, libjpeg's progression", Colour::Grey, 0, 0, Script::Libjpeg, false, 0, 6, 5},
    {"CMYK, libjpeg's progression", Colour::Cmyk, 0, 0, Script::Libjpeg, false, 0, 18, 14},
    {"YCCK, libjpeg's progression", Colour::Ycck, 0, 0, Script::Libjpeg, false, 0, 18, 17},
    {"4:2:0, libjpeg's progression, a restart every row", Colour::YCbCr, 2, 2, Script::Libjpeg, false, 1, 10, 9},
    {"4:4:4, DC whole in one scan", Colour::YCbCr, 1, 1, Script::DcWhole, false, 0, 5, 1},
    {"4:2:0, DC whole in one scan", Colour::YCbCr, 2, 2, Script::DcWhole, false, 0, 5, 3},
    {"4:2:0, DC per component", Colour::YCbCr, 2, 2, Script::DcPerComponent, false, 0, 12, 11},
    {"4:4:4, DC per component, a restart every row", Colour::YCbCr, 1, 1, Script::DcPerComponent, false, 1, 12, 11},
    {"grey, DC first and refinement", Colour::Grey, 0, 0, Script::DcPerComponent, false, 0, 4, 3},
    {"CMYK, DC per component", Colour::Cmyk, 0, 0, Script::DcPerComponent, false, 0, 16, 15},
    {"4:4:4, AC in bands", Colour::YCbCr, 1, 1, Script::Bands, false, 0, 27, 3},
    {"arithmetic 4:2:0, libjpeg's progression", Colour::YCbCr, 2, 2, Script::Libjpeg, true, 0, 10, 9},
    {"arithmetic grey, DC first and refinement", Colour::Grey, 0, 0, Script::DcPerComponent, true, 0, 4, 3},
    {"arithmetic 4:4:4, DC whole, a restart every row", Colour::YCbCr, 1, 1, Script::DcWhole, true, 1, 5, 1},
    {"arithmetic CMYK, libjpeg's progression", Colour::Cmyk, 0, 0, Script::Libjpeg, true, 0, 18, 14},
    // Read whole: the 4:2:0 chroma's last bands are the file's last scans; block smoothing after the whole file
    // estimates the DC anew in the chroma that has no AC, and the inexact AC of the 4:2:0 chroma; the DC never
    // becomes exact.
    {"4:2:0, AC in bands", Colour::YCbCr, 2, 2, Script::Bands, false, 0, 27, 0},
    {"4:4:4, chroma without AC", Colour::YCbCr, 1, 1, Script::ChromaWithoutAc, false, 0, 2, 0},
    {"4:2:0, chroma's AC never exact", Colour::YCbCr, 2, 2, Script::ChromaAcInexact, false, 0, 4, 0},
    {"4:4:4, DC never exact", Colour::YCbCr, 1, 1, Script::DcNeverExact, false, 0, 4, 0},
};

// Detail in every component, different in each, so that the AC coefficients carry much and the chroma differs
// from block to block.
void Textured(int x, int y, std::uint8_t* s)
{
    s[0] = std::uint8_t((x * 7 + y * 3) % 200 + ((x / 3 + y / 5) % 2) * 40);
    s[1] = std::uint8_t(40 + (x * x / 9 + y * 5) % 170);
    s[2] = std::uint8_t(30 + (x * 11 ^ y * 13) % 190);
    s[3] = std::uint8_t((x + 2 * y) % 90);
}

// 264 x 200 pixels: at 1/8 libjpeg gives 33 x 25, just over twice the 16 x 12 thumbnail, so the decoding of a
// 16 x 12 thumbnail shrinks by 8 and that of a 32 x 24 one by 4.
constexpr int kWidth = 264;
constexpr int kHeight = 200;

Bytes MakeFile(const FileCase& c)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(kWidth, kHeight, c.colour, Coding::Progressive);
    if (c.script == Script::Bands)
        recipe.coding = Coding::ManyBands;
    recipe.quality = 90;
    recipe.pixel = Textured;
    recipe.hSampling = c.hSampling;
    recipe.vSampling = c.vSampling;
    recipe.restartRows = c.restartRows;
    recipe.arithmetic = c.arithmetic;
    recipe.scans = ScriptScans(c.script, fixtures::ComponentsOf(recipe));
    return fixtures::MakeJpeg(recipe);
}

struct Side {
    int width, height;
};

struct Decoding {
    std::vector<std::unique_ptr<TBitmap>> thumbnails;
    std::vector<std::string> warnings;
    std::string error;
    DecodingEnd end;
};

// The smooth thumbnails of the given sides from one decoding of file, with whole as readWhole.
Decoding Decode(const Bytes& file, const std::vector<Side>& sides, bool whole, const ColourTransform* colour = nullptr)
{
    Decoding decoding;
    std::vector<TSmoothTarget> targets;
    for (const Side& side : sides) {
        decoding.thumbnails.push_back(std::make_unique<TBitmap>());
        targets.push_back({side.width, side.height, decoding.thumbnails.back().get()});
    }
    readWhole = whole;
    lastEnd = {};
    try {
        JpegDecompressor decompressor(file.data(), file.size());
        TMemoryReservation reservation;
        TMemoryShare share(reservation);
        DecodeSmoothThumbnails(decompressor, targets, share, &decoding.warnings, colour);
    } catch (const Exception& e) {
        decoding.error = e.Message();
    }
    readWhole = false;
    decoding.end = lastEnd;
    return decoding;
}

Decoding Decode(const Bytes& file, bool whole)
{
    return Decode(file, {{16, 12}}, whole);
}

// Where two thumbnails first differ, or empty when they are the same pixels.
std::string Difference(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "sides differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                std::ostringstream where;
                where << "pixel " << x << "," << y << ": " << std::hex << a.Pixel(x, y) << " against " << b.Pixel(x, y);
                return where.str();
            }
    return {};
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "; ";
    return joined;
}

int ScanCount(const Bytes& file)
{
    int scans = 0;
    for (const edits::Marker& marker : edits::Markers(file))
        scans += marker.code == 0xDA ? 1 : 0;
    return scans;
}

bool IsRestart(int code)
{
    return code >= 0xD0 && code <= 0xD7;
}

// The bytes of scan number scan's entropy-coded data (from 1, restart markers within it included): from the end of
// its header to the next other marker.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Span ScanData(const Bytes& file, int scan)
{
    const std::vector<edits::Marker> markers = edits::Markers(file);
    int seen = 0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (markers[i].code != 0xDA || ++seen != scan)
            continue;
        Span span{markers[i].offset + markers[i].length, file.size()};
        for (std::size_t j = i + 1; j < markers.size(); ++j)
            if (!IsRestart(markers[j].code)) {
                span.end = markers[j].offset;
                break;
            }
        return span;
    }
    ADD_FAILURE() << "no scan " << scan;
    return {};
}

// The file with the entropy-coded data of every scan after scan `after` replaced by as many bytes of noise, none of
// them FF, so that every header stays where it was.
Bytes WithNoiseAfter(const Bytes& file, int after)
{
    Bytes noisy = file;
    std::uint32_t state = 12345;
    for (int scan = after + 1; scan <= ScanCount(file); ++scan) {
        const Span span = ScanData(file, scan);
        for (std::size_t i = span.begin; i < span.end; ++i) {
            state = state * 1103515245u + 12345u;
            noisy[i] = std::uint8_t((state >> 16) % 255);
        }
    }
    return noisy;
}

// The file cut in the middle of scan number scan's data.
Bytes CutInside(const Bytes& file, int scan)
{
    const Span span = ScanData(file, scan);
    return Bytes(file.begin(), file.begin() + long(span.begin + (span.end - span.begin) / 2));
}

// The file cut just after scan number scan's data.
Bytes CutAfter(const Bytes& file, int scan)
{
    return Bytes(file.begin(), file.begin() + long(ScanData(file, scan).end));
}

// Every file's thumbnail is the same pixels as the whole file's decoding gives, whether the decoding stops early or,
// where the scans after the stop could change the pixels, reads them all; with no warning either way.
TEST(SmoothEarlyStop, ThumbnailIsTheWholeFilesPixels)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.label);
        const Bytes file = MakeFile(c);
        ASSERT_EQ(ScanCount(file), c.scans);
        const Decoding early = Decode(file, false);
        const Decoding whole = Decode(file, true);
        ASSERT_EQ(early.error, "");
        ASSERT_EQ(whole.error, "");
        EXPECT_EQ(Joined(early.warnings), "");
        EXPECT_EQ(Joined(whole.warnings), "");
        // The whole file's decoding read every scan to the end and finished.
        EXPECT_EQ(whole.end.scans, c.scans);
        EXPECT_EQ(whole.end.unread, 0u);
        EXPECT_FALSE(whole.end.abandoned);
        if (c.stop > 0) {
            EXPECT_EQ(early.end.scans, c.stop);
            EXPECT_GT(early.end.unread, 0u);
            EXPECT_TRUE(early.end.abandoned);
        } else {
            EXPECT_EQ(early.end.scans, c.scans);
            EXPECT_EQ(early.end.unread, 0u);
            EXPECT_FALSE(early.end.abandoned);
        }
        EXPECT_EQ(Difference(*early.thumbnails[0], *whole.thumbnails[0]), "");
    }
}

// The scans after the stop are never read: noise in place of their data, or a file cut inside its last scan, gives
// the intact file's thumbnail without a warning, where the whole file's decoding warns of the damage.
TEST(SmoothEarlyStop, ScansAfterTheStopAreNeverRead)
{
    for (const FileCase& c : kFiles) {
        if (c.stop == 0)
            continue;
        SCOPED_TRACE(c.label);
        const Bytes file = MakeFile(c);
        const Decoding intact = Decode(file, false);
        ASSERT_EQ(intact.error, "");
        const struct {
            const char* label;
            Bytes file;
        } damaged[] = {
            {"noise after the stop", WithNoiseAfter(file, c.stop)},
            {"cut inside the last scan", CutInside(file, c.scans)},
        };
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.label);
            const Decoding early = Decode(d.file, false);
            ASSERT_EQ(early.error, "");
            EXPECT_EQ(Joined(early.warnings), "");
            EXPECT_EQ(early.end.scans, c.stop);
            EXPECT_EQ(Difference(*early.thumbnails[0], *intact.thumbnails[0]), "");
            const Decoding whole = Decode(d.file, true);
            EXPECT_TRUE(!whole.warnings.empty() || !whole.error.empty()) << "the damage goes unnoticed";
        }
    }
}

struct CutCase {
    const char* label;
    FileCase file;
    bool inside;  // cut inside scan `scan`'s data, else just after it
    int scan;
};

// A file cut before its DC coefficients are exact, or before the headers of the AC scans that tell whether libjpeg
// would smooth its DC, is read to its end and decoded as before: the whole file's pixels and libjpeg's warnings.
TEST(SmoothEarlyStop, CutFileWithoutWhatTheStopNeedsDecodesAsBefore)
{
    const FileCase& libjpeg444 = kFiles[2];
    const FileCase& dcWhole444 = kFiles[7];
    const FileCase& perComponent420 = kFiles[9];
    const FileCase& arithmeticGrey = kFiles[15];
    const FileCase& arithmeticDcWhole = kFiles[16];
    const CutCase cases[] = {
        {"inside the first DC scan", libjpeg444, true, 1},
        {"after the AC scans that come before the DC refinement", libjpeg444, false, 6},
        {"inside the DC refinement", libjpeg444, true, 7},
        {"inside the last component's DC refinement", perComponent420, true, 11},
        {"before the last component's DC refinement", perComponent420, false, 10},
        {"arithmetic, inside the DC refinement", arithmeticGrey, true, 3},
        {"just after the DC, before any AC", dcWhole444, false, 1},
        {"inside the first AC scan", dcWhole444, true, 2},
        {"arithmetic, just after the DC", arithmeticDcWhole, false, 1},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::string(c.file.label) + ", cut " + c.label);
        const Bytes file = MakeFile(c.file);
        const Bytes cut = c.inside ? CutInside(file, c.scan) : CutAfter(file, c.scan);
        const Decoding early = Decode(cut, false);
        const Decoding whole = Decode(cut, true);
        EXPECT_EQ(early.error, whole.error);
        EXPECT_NE(Joined(whole.warnings), "");
        EXPECT_EQ(Joined(early.warnings), Joined(whole.warnings));
        EXPECT_FALSE(early.end.abandoned);
        EXPECT_EQ(early.end.scans, c.scan);
        EXPECT_EQ(early.end.unread, 0u);
        if (early.error.empty() && whole.error.empty()) {
            EXPECT_EQ(Difference(*early.thumbnails[0], *whole.thumbnails[0]), "");
        }
    }
}

// At 1/8 libjpeg takes no byte of the file beyond the marker that ends the last scan it needs; at 1/4 it reads
// every scan to the end of the file, as before.
TEST(SmoothEarlyStop, OnlyTheEighthStopsEarly)
{
    for (const FileCase& c : {kFiles[0], kFiles[2], kFiles[9], kFiles[14]}) {
        SCOPED_TRACE(c.label);
        const Bytes file = MakeFile(c);
        const Decoding eighth = Decode(file, {{16, 12}}, false);
        ASSERT_EQ(eighth.error, "");
        EXPECT_EQ(eighth.end.scans, c.stop);
        EXPECT_TRUE(eighth.end.abandoned);
        // The marker after the scan's data: libjpeg's entropy decoder may have taken its two bytes.
        const std::size_t taken = file.size() - eighth.end.unread;
        EXPECT_LE(taken, ScanData(file, c.stop).end + 2);

        const Decoding quarter = Decode(file, {{32, 24}}, false);
        ASSERT_EQ(quarter.error, "");
        EXPECT_EQ(quarter.thumbnails[0]->Width(), 32);
        EXPECT_EQ(quarter.end.scans, c.scans);
        EXPECT_EQ(quarter.end.unread, 0u);
        EXPECT_FALSE(quarter.end.abandoned);
        const Decoding quarterWhole = Decode(file, {{32, 24}}, true);
        EXPECT_EQ(Difference(*quarter.thumbnails[0], *quarterWhole.thumbnails[0]), "");
    }
}

// The file with segment put in just before scan number scan's header.
Bytes WithSegmentBefore(const Bytes& file, int scan, const Bytes& segment)
{
    return edits::InsertAt(file, edits::Find(file, 0xDA, scan - 1).offset, segment);
}

// The file with its Adobe segment (APP14) moved to just before scan number scan's header.
Bytes WithAdobeSegmentBefore(const Bytes& file, int scan)
{
    const edits::Marker adobe = edits::Find(file, 0xEE);
    const Bytes segment(file.begin() + long(adobe.offset), file.begin() + long(adobe.offset + adobe.length));
    return WithSegmentBefore(edits::Remove(file, adobe), scan, segment);
}

struct EditedCase {
    const char* label;
    Bytes file;
    int scans;   // that libjpeg reads
    bool fails;  // with libjpeg's error
};

// What libjpeg learns only from segments after the stop is not left unread: a file whose Adobe segment, which
// tells the inks are inverted, comes after its first scan, and one with a marker libjpeg refuses before its last
// scan, are read to the end as before, to the same pixels or the same error.
TEST(SmoothEarlyStop, SegmentsThatMatterAfterTheStopAreRead)
{
    const Bytes cmyk = MakeFile(kFiles[4]);
    const Bytes colour = MakeFile(kFiles[2]);
    const Bytes unknownMarker = {0xFF, 0xF0, 0x00, 0x04, 0x00, 0x00};
    const EditedCase cases[] = {
        {"CMYK, its Adobe segment after the first scan", WithAdobeSegmentBefore(cmyk, 2), kFiles[4].scans, false},
        {"4:4:4, a marker libjpeg refuses before the last scan", WithSegmentBefore(colour, 10, unknownMarker), 9, true},
    };
    for (const EditedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Decoding early = Decode(c.file, false);
        const Decoding whole = Decode(c.file, true);
        EXPECT_EQ(early.error, whole.error);
        EXPECT_EQ(Joined(early.warnings), Joined(whole.warnings));
        EXPECT_EQ(whole.error.empty(), !c.fails) << whole.error;
        if (!c.fails) {
            EXPECT_EQ(early.end.scans, c.scans);
            EXPECT_FALSE(early.end.abandoned);
            EXPECT_EQ(Difference(*early.thumbnails[0], *whole.thumbnails[0]), "");
        }
    }
}

struct ColourCase {
    const char* label;
    FileCase file;
    Bytes profile;
    ColourInput input;
};

// Several thumbnails from one decoding, through a colour profile, are each the same pixels as the whole file's.
TEST(SmoothEarlyStop, SeveralThumbnailsThroughAProfileAreTheWholeFilesPixels)
{
    const Bytes ghostscript = fixtures::ReadFileBytes(colour::kGhostscriptCmyk);
    ASSERT_FALSE(ghostscript.empty()) << colour::kGhostscriptCmyk << " is missing: install libgs-common";
    const ColourCase cases[] = {
        {"Adobe RGB", kFiles[0], colour::AdobeRgbProfile(), ColourInput::Rgb},
        {"Adobe RGB, arithmetic", kFiles[16], colour::AdobeRgbProfile(), ColourInput::Rgb},
        {"CMYK through Ghostscript's profile", kFiles[4], ghostscript, ColourInput::InvertedInks},
    };
    const std::vector<Side> sides = {{16, 12}, {9, 7}, {12, 9}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(std::string(c.file.label) + ", " + c.label);
        const ColourTransform transform(c.profile.data(), c.profile.size(), c.input);
        ASSERT_TRUE(transform.Ready()) << transform.Why();
        const Bytes file = MakeFile(c.file);
        const Decoding early = Decode(file, sides, false, &transform);
        const Decoding whole = Decode(file, sides, true, &transform);
        ASSERT_EQ(early.error, "");
        ASSERT_EQ(whole.error, "");
        EXPECT_EQ(early.end.scans, c.file.stop);
        EXPECT_EQ(whole.end.scans, c.file.scans);
        for (std::size_t k = 0; k < sides.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(early.thumbnails[k]->Width(), sides[k].width);
            EXPECT_EQ(Difference(*early.thumbnails[k], *whole.thumbnails[k]), "");
        }
        // The profile changed the pixels: without it they differ.
        const Decoding plain = Decode(file, sides, false);
        EXPECT_NE(Difference(*plain.thumbnails[0], *early.thumbnails[0]), "");
    }
}

}  // namespace
