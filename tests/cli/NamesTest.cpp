#include "JpegEdits.h"
#include "ThumbFixture.h"

namespace {

class Names : public ThumbFixture {
protected:
    // Names a shell or a file dialog would trip over: spaces, a tab, a line end, bytes that are not UTF-8.
    void MakeOddNames()
    {
        Photo("a b.jpg", fixtures::Recipe(80, 60));
        Photo("two\nlines.jpg", fixtures::Recipe(60, 80));
        Photo("\xff\xfe name.jpg", fixtures::Recipe(80, 40));
        Photo("tab\tname.jpeg", fixtures::Recipe(40, 80));
        Photo("sp ace/in.jpg", fixtures::Recipe(80, 60));
        File(
            "\xe9"
            "chec.jpg",
            edits::PngSignature());
    }

    std::string List(const std::vector<std::string>& names, char separator) const
    {
        std::string list;
        for (const std::string& name : names)
            list += Path(name) + separator;
        return list;
    }
};

TEST_F(Names, NamesFromStandardInputSeparatedByNulKeepEveryByte)
{
    MakeOddNames();
    const std::string list = List({"a b.jpg", "two\nlines.jpg", "\xff\xfe name.jpg", "tab\tname.jpeg", "sp ace",
                                   "\xe9"
                                   "chec.jpg"},
                                  '\0');
    const ThumbRun run = Thumb({"-q", "-0", "--files-from", "-"}, list);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Path("\xe9"
                            "chec.jpg") +
                           ": JPEG error #52. Not a JPEG file: starts with 0x89 0x50\n");
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"a b.jpg", "a b_thumb.JPG", "two\nlines.jpg", "two\nlines_thumb.JPG",
                                     "\xff\xfe name.jpg", "\xff\xfe name_thumb.JPG", "tab\tname.jpeg",
                                     "tab\tname_thumb.JPG", "sp ace/", "sp ace/in.jpg", "sp ace/in_thumb.JPG",
                                     "\xe9"
                                     "chec.jpg"}));
    EXPECT_EQ(SizeOf(Path("a b_thumb.JPG")), std::make_pair(640, 480));
    EXPECT_EQ(SizeOf(Path("two\nlines_thumb.JPG")), std::make_pair(480, 640));
    EXPECT_EQ(SizeOf(Path("\xff\xfe name_thumb.JPG")), std::make_pair(640, 320));
    EXPECT_EQ(SizeOf(Path("tab\tname_thumb.JPG")), std::make_pair(320, 640));
    EXPECT_EQ(SizeOf(Path("sp ace/in_thumb.JPG")), std::make_pair(640, 480));
}

TEST_F(Names, ListsOfLinesFilesOfNamesAndOperandsTogether)
{
    MakeOddNames();
    // Lines: empty ones are skipped, the last one needs no line end; a list may also be a file.
    const std::string lines = Path("a b.jpg") + "\n\n" + Path("\xff\xfe name.jpg");
    File("list.txt", std::vector<std::uint8_t>(lines.begin(), lines.end()));
    const ThumbRun run = Thumb({"-q", "--files-from=" + Path("list.txt"), Path("tab\tname.jpeg"), "--files-from",
                                Path("no such list"), Path("two\nlines.jpg")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              Path("no such list") + ": Cannot open file " + Path("no such list") + ". No such file or directory\n");
    for (const char* made : {"a b_thumb.JPG", "\xff\xfe name_thumb.JPG", "tab\tname_thumb.JPG", "two\nlines_thumb.JPG"})
        EXPECT_EQ(Listing().count(made), 1u) << made;
    EXPECT_EQ(Listing().count("sp ace/in_thumb.JPG"), 0u);

    // Without -0 a line end ends the name: the two halves are names of files that do not exist.
    const ThumbRun split = Thumb({"-q", "-j", "1", "--files-from", "-"}, Path("two\nlines.jpg") + "\n");
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err,
              Path("two") + ": Cannot open file " + Path("two") +
                  ". No such file or directory\nlines.jpg: Cannot open file lines.jpg. No such file or directory\n");
}

TEST_F(Names, NamesRelativeToTheWorkingFolder)
{
    MakeOddNames();
    ThumbCall call;
    call.workingDirectory = Path("");
    call.args = {"-q",
                 "-j",
                 "1",
                 "a b.jpg",
                 "sp ace",
                 "\xe9"
                 "chec.jpg",
                 "-0",
                 "--files-from",
                 "-"};
    call.input = std::string("tab\tname.jpeg\0", 14);
    const ThumbRun run = RunThumb(call);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "\xe9"
              "chec.jpg: JPEG error #52. Not a JPEG file: starts with 0x89 0x50\n");
    for (const char* made : {"a b_thumb.JPG", "sp ace/in_thumb.JPG", "tab\tname_thumb.JPG"})
        EXPECT_EQ(Listing().count(made), 1u) << made;
}

// A list of names that ends each with a NUL byte, read without -0: the line holds names joined by NUL bytes,
// which the system would open only up to the first. It is a failure line of its own, nothing is made for it, and
// the other names are still made.
TEST_F(Names, ANameHoldingANulByteIsAFailure)
{
    Photo("red.jpg", fixtures::Recipe(80, 60));
    Photo("blue.jpg", fixtures::Recipe(60, 80));
    Photo("green.jpg", fixtures::Recipe(80, 40));
    const std::string joined = Path("blue.jpg") + '\0' + Path("red.jpg") + '\0';
    const std::string shown = Path("blue.jpg") + "\\000" + Path("red.jpg") + "\\000";
    const ThumbRun run = Thumb({"-q", "--files-from", "-", "-o", Path("out")}, joined + "\n" + Path("green.jpg"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, shown + ": Cannot open file " + shown +
                           " The name contains a NUL byte; use -0 for NUL-separated lists\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"red.jpg", "blue.jpg", "green.jpg", "out/", "out/green_thumb.JPG"}));
    EXPECT_EQ(SizeOf(Path("out/green_thumb.JPG")), std::make_pair(640, 320));
}

}  // namespace
