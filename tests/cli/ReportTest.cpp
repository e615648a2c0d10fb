/*
 * Checks what a run reports: JSON lines on standard output, one line on standard error per failure
 * or warning, and the encoding options seen in the thumbnail's bytes. In the JSON test the output
 * is saved to a file and read by the Python script in kReader, which prints one line per object.
 * ReadBack sorts those printed lines. Expected builds the same lines from known values, with Hex
 * spelling each string's bytes, so the comparison holds byte for byte and ignores the order of
 * sources.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "JpegEdits.h"
#include "QuantizationTables.h"
#include "ThumbFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Report : public ThumbFixture {};

// Two lowercase hex digits per byte, high half first: "A" (0x41) gives "41" and the byte 200 gives
// "c8". The cast to unsigned char is needed because char may be signed, and a negative value
// shifted right would index outside digits.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Python's own strict JSON reader takes each line apart; its strings go back to bytes by "surrogateescape", the
// escape the manual promises for bytes that are not UTF-8. One line out per object: its keys, then each value
// (strings as hex of their bytes, null, numbers, warnings as a count and hex strings).
const char kReader[] = R"PY(
import json, sys
for line in open(sys.argv[1], encoding="utf-8", errors="strict").read().split("\n")[:-1]:
    o = json.loads(line)
    def b(s):
        return "null" if s is None else s.encode("utf-8", "surrogateescape").hex()
    parts = [",".join(o.keys()), b(o["source"]), b(o["thumbnail"]), o["status"], str(o["width"]), str(o["height"]),
             b(o["error"]) if "error" in o else "-", str(len(o["warnings"]))] + [b(w) for w in o["warnings"]]
    print(" ".join(parts))
)PY";

std::vector<std::string> ReadBack(const std::string& jsonFile, const std::string& scriptFile)
{
    // The interpreter comes from TOLVANER_PYTHON; the script gets the JSON file as its one
    // argument.
    const std::string command = std::string(TOLVANER_PYTHON) + " " + scriptFile + " " + jsonFile;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char buffer[8192];
    // Each line keeps its line end, as Expected's lines do; a line over 8191 bytes would come back
    // as several entries.
    while (std::fgets(buffer, sizeof buffer, pipe))
        lines.push_back(buffer);
    // A nonzero close status means the script failed, for example when strict UTF-8 decoding or
    // json.loads rejected a line.
    EXPECT_EQ(pclose(pipe), 0) << "the reader refused the output";
    // Sorted so that the order in which the program wrote its objects does not matter.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Mirrors the reader's print: "error," joins the keys only for failed sources, and a width or
// height of 0 prints as None, as Python prints a JSON null. For example Expected("a", "b", "made",
// 640, 480, "", {}) gives "source,thumbnail,status,width,height,warnings 61 62 made 640 480 - 0"
// plus a line end.
std::string Expected(const std::string& source, const std::string& thumbnail, const std::string& status, int width,
                     int height, const std::string& error, const std::vector<std::string>& warnings)
{
    const bool failed = status == "failed";
    std::string line = std::string("source,thumbnail,status,width,height,") + (failed ? "error," : "") + "warnings " +
                       Hex(source) + " " + Hex(thumbnail) + " " + status + " " +
                       (width > 0 ? std::to_string(width) : "None") + " " +
                       (height > 0 ? std::to_string(height) : "None") + " " + (failed ? Hex(error) : "-") + " " +
                       std::to_string(warnings.size());
    for (const std::string& warning : warnings)
        line += " " + Hex(warning);
    return line + "\n";
}

TEST_F(Report, JsonLinesTellEachSourceAndReadBackExactly)
{
    const Bytes clean = fixtures::MakeJpeg(fixtures::Recipe(160, 120));
    const std::string made = Photo("in/made \"quoted\".jpg", fixtures::Recipe(80, 60));
    const std::string odd = Photo("in/\xff\xfe \x01odd\\.jpg", fixtures::Recipe(60, 80));
    const std::string utf8 = Photo("in/Ærø 写真.jpg", fixtures::Recipe(40, 80));
    const std::string bad = File("in/bad.jpg", edits::PngSignature());
    const std::string damaged = File("in/damaged.jpg", edits::InsertAt(clean, edits::Find(clean, 0xDA).offset, {1, 2}));
    const std::string old = Photo("in/old.jpg", fixtures::Recipe(100, 50));
    const std::string clash = Photo("other/old.jpeg", fixtures::Recipe(100, 50));
    const std::string out = Path("out");
    // Makes old's thumbnail first, so the --update run below reports it up-to-date. other/old.jpeg
    // maps to the same out/old_thumb.JPG and must then fail, naming old.
    ASSERT_EQ(Thumb({"-q", "-o", out, old}).status, 0);
    // sizeof counts the terminating NUL of the literal, which must not go into the script.
    File("reader.py", Bytes(kReader, kReader + sizeof kReader - 1));

    // Status 1 comes from bad.jpg and the clash; damaged.jpg is made with a warning and does not
    // fail the run.
    const ThumbRun run = Thumb({"-q", "--json", "--update", "-o", out, Path("in"), clash});
    EXPECT_EQ(run.status, 1);
    File("out.json", Bytes(run.out.begin(), run.out.end()));
    const std::string badError = "JPEG error #52. Not a JPEG file: starts with 0x89 0x50";
    const std::string clashError =
        "Cannot create file " + out + "/old_thumb.JPG. It would replace the thumbnail of " + old;
    std::vector<std::string> expected = {
        Expected(made, out + "/made \"quoted\"_thumb.JPG", "made", 640, 480, "", {}),
        Expected(odd, out + "/\xff\xfe \x01odd\\_thumb.JPG", "made", 480, 640, "", {}),
        Expected(utf8, out + "/Ærø 写真_thumb.JPG", "made", 320, 640, "", {}),
        Expected(bad, out + "/bad_thumb.JPG", "failed", 0, 0, badError, {}),
        Expected(damaged, out + "/damaged_thumb.JPG", "made", 640, 480, "",
                 {"Corrupt JPEG data: 2 extraneous bytes before marker 0xda"}),
        Expected(old, out + "/old_thumb.JPG", "up-to-date", 640, 320, "", {}),
        Expected(clash, out + "/old_thumb.JPG", "failed", 0, 0, clashError, {}),
    };
    // Sorted to match ReadBack, which sorts what the reader printed.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReadBack(Path("out.json"), Path("reader.py")), expected) << run.out;
    // Standard error says the same failures and warnings as without --json.
    EXPECT_NE(run.err.find(bad + ": " + badError + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(clash + ": " + clashError + "\n"), std::string::npos) << run.err;
    // Valid UTF-8 stays as it is, the other bytes are escaped.
    EXPECT_NE(run.out.find("/Ærø 写真.jpg\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/\\udcff\\udcfe \\u0001odd\\\\.jpg\""), std::string::npos) << run.out;
    // One line per source, each a whole object.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);

    // Without --json nothing goes to standard output.
    EXPECT_EQ(Thumb({"-q", "-o", out, made}).out, "");
}

// Each kind of failure says why after the window's text; a damaged file is made with a warning line.
TEST_F(Report, EachMessageSaysWhy)
{
    const Bytes clean = fixtures::MakeJpeg(fixtures::Recipe(160, 120));
    const std::string photo = Photo("photo.jpg", fixtures::Recipe(80, 60));
    const std::string png = File("png.jpg", edits::PngSignature());
    // Only two bytes: the library reports no image in it (error #50 below).
    const std::string empty = File("empty.jpg", Bytes{0xFF, 0xD8});
    // Three bytes put before the first 0xDA marker. The file still decodes, with a warning that
    // counts them.
    const std::string damaged = File("damaged.jpg", edits::InsertAt(clean, edits::Find(clean, 0xDA).offset, {9, 9, 9}));
    // The first half of a clean file, which still gives a 640 x 480 thumbnail with premature-end
    // warnings.
    const std::string cut = File("cut.jpg", Bytes(clean.begin(), clean.begin() + long(clean.size() / 2)));
    // A FIFO with a photograph's name, refused as not a regular file.
    ASSERT_EQ(mkfifo(Path("fifo.jpg").c_str(), 0644), 0);
    const std::string locked = Photo("locked.jpg", fixtures::Recipe(80, 60));
    // Mode 0 makes the file unreadable. Its case runs unprivileged because a privileged user could
    // read it anyway.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    Photo("ro/x.jpg", fixtures::Recipe(80, 60));
    File("ro/x_thumb.JPG", {'e'});
    // An existing read-only thumbnail that the run would have to replace.
    ASSERT_EQ(chmod(Path("ro/x_thumb.JPG").c_str(), 0444), 0);
    Photo("shut/y.jpg", fixtures::Recipe(80, 60));
    ASSERT_EQ(chmod(Path("").c_str(), 0777), 0);
    // Without write permission on shut, no thumbnail can be created there. The test folder is
    // opened to all first so the run's own user can still reach inside.
    ASSERT_EQ(chmod(Path("shut").c_str(), 0555), 0);
    struct MessageCase {
        std::string file;
        std::string line;  // on standard error
        int status;
        bool unprivileged;
    };
    const MessageCase cases[] = {
        {Path("missing.jpg"),
         Path("missing.jpg") + ": Cannot open file " + Path("missing.jpg") + ". No such file or directory\n", 1, false},
        {Path("fifo.jpg"), Path("fifo.jpg") + ": Cannot open file " + Path("fifo.jpg") + ". Not a regular file\n", 1,
         false},
        {locked, locked + ": Cannot open file " + locked + ". Permission denied\n", 1, true},
        {png, png + ": JPEG error #52. Not a JPEG file: starts with 0x89 0x50\n", 1, false},
        {empty, empty + ": JPEG error #50. JPEG datastream contains no image\n", 1, false},
        {Path("ro/x.jpg"),
         Path("ro/x.jpg") + ": Cannot create file " + Path("ro/x_thumb.JPG") + ". The file is read-only\n", 1, false},
        {Path("shut/y.jpg"),
         Path("shut/y.jpg") + ": Cannot create file " + Path("shut/y_thumb.JPG") + ". Permission denied\n", 1, true},
        {damaged, damaged + ": warning: Corrupt JPEG data: 3 extraneous bytes before marker 0xda\n", 0, false},
        {cut, cut + ": warning: Premature end of JPEG file; Corrupt JPEG data: premature end of data segment\n", 0,
         false},
        {photo, "", 0, false},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.file);
        ThumbCall call;
        call.args = {"-q", c.file};
        // Set only for the two cases whose failure depends on permission bits.
        call.unprivileged = c.unprivileged;
        const ThumbRun run = RunThumb(call);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.line);
    }
    chmod(Path("shut").c_str(), 0755);
    chmod(Path("ro/x_thumb.JPG").c_str(), 0644);
    // Damaged files are made as the window makes them.
    EXPECT_EQ(SizeOf(Path("damaged_thumb.JPG")), std::make_pair(640, 480));
    EXPECT_EQ(SizeOf(Path("cut_thumb.JPG")), std::make_pair(640, 480));
    // The same warnings when the thumbnail is smoothed and turned, which decodes the file its own way.
    for (const MessageCase& c : cases)
        if (c.file == damaged || c.file == cut) {
            SCOPED_TRACE(c.file + " with -a --smooth");
            // -a --smooth decodes the photograph on another path, yet the warning lines must stay
            // the same.
            const ThumbRun run = Thumb({"-q", "-a", "--smooth", c.file});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, c.line);
        }
    // Without -q the summary follows; the warning counts as no failure.
    const ThumbRun summary = Thumb({damaged});
    const std::string warning = damaged + ": warning: Corrupt JPEG data: 3 extraneous bytes before marker 0xda\n";
    // The warning comes first and the summary follows; the exit status is not checked here, but
    // the summary still says one thumbnail was made.
    EXPECT_EQ(summary.err.compare(0, warning.size(), warning), 0) << summary.err;
    EXPECT_TRUE(IsSummary(summary.err.substr(warning.size()), "Made 1 thumbnail in ")) << summary.err;
}

// The options of the encoding and the size reach the file.
TEST_F(Report, QualitySizeAndProfileOptionsReachTheFile)
{
    const Bytes small = fixtures::MakeJpeg(fixtures::Recipe(100, 50));
    // A profile of 100000 bytes cannot fit in one JPEG segment, which holds under 65536 bytes, so
    // a kept profile is expected in two segments.
    const Bytes profile = edits::IccProfile(100000, "RGB ");
    const std::string source = File("in/p.jpg", edits::WithIccProfile(small, profile, 30000));
    // A CMYK profile, checked on every case to never reach its thumbnail, even with
    // --keep-profile.
    File("in/cmyk.jpg", edits::WithIccProfile(small, edits::IccProfile(4000, "CMYK"), 65519));
    struct OptionCase {
        std::vector<std::string> args;
        int quality;
        std::pair<int, int> size;
        std::size_t segments;
    };
    // Default quality is 90, and the 100 x 50 source is enlarged to 640 x 320. --no-enlarge keeps
    // 100 x 50, and -s 60 with it gives 60 x 30, keeping the 2:1 shape.
    const OptionCase cases[] = {
        {{}, 90, {640, 320}, 0},
        {{"--quality", "80"}, 80, {640, 320}, 0},
        {{"--quality=1", "--no-enlarge"}, 1, {100, 50}, 0},
        {{"--quality=100", "-s", "60", "--no-enlarge"}, 100, {60, 30}, 0},
        {{"--keep-profile", "--quality", "35"}, 35, {640, 320}, 2},
        // The options that draw the thumbnail as people see the photograph keep these too.
        {{"-a", "--smooth", "--keep-profile", "--quality", "35", "--no-enlarge"}, 35, {100, 50}, 2},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.quality);
        std::vector<std::string> args = {"-q", "-o", Path("out")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path("in"));
        const ThumbRun run = Thumb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes thumbnail = fixtures::ReadFileBytes(Path("out/p_thumb.JPG"));
        std::vector<Bytes> tables;
        // Collects the quantization table segments (0xDB). They must equal the luminance and
        // chrominance tables scaled for the case's quality.
        for (const fixtures::Segment& segment : fixtures::ReadSegments(thumbnail))
            if (segment.marker == 0xDB)
                tables.push_back(segment.data);
        EXPECT_EQ(tables, (std::vector<Bytes>{fixtures::QuantizationSegment(0, fixtures::kLuminance, c.quality),
                                              fixtures::QuantizationSegment(1, fixtures::kChrominance, c.quality)}));
        EXPECT_EQ(SizeOf(Path("out/p_thumb.JPG")), c.size);
        ASSERT_EQ(edits::IccSegments(thumbnail).size(), c.segments);
        // When kept, the segments joined again must give back the source profile exactly;
        // otherwise nothing is joined.
        EXPECT_EQ(edits::JoinedIccProfile(thumbnail), c.segments > 0 ? profile : Bytes{});
        EXPECT_TRUE(edits::IccSegments(fixtures::ReadFileBytes(Path("out/cmyk_thumb.JPG"))).empty());
    }
}

}  // namespace
