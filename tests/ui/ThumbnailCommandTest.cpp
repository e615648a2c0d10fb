/*
 * Drives the main window's button through the CommandFixture helpers and checks what a run shows:
 * error and confirmation texts, window size, preview geometry, and preview pixels against a
 * reference thumbnail. Each test sets up the size text, the chosen file and the expected dialog
 * before ClickButton, then inspects the fixture's recorded messages and the form. Two table tests
 * cover the size rule with the accepted spellings of the size and the refused spellings. The
 * others cover cancelling, a missing file, files that are no photograph, two runs in a row and
 * sizes too big for a bitmap.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <string>

#include "CommandFixture.h"
#include "ThumbnailPixels.h"
#include "graphics/TBitmap.h"
#include "ui/Unit1.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

namespace {

// Compared whole with the recorded confirmations, so any change of wording fails the tests.
const char kConfirmation[] =
    "The image has been resized and saved in the same directory as the original. The filename will have _thumb "
    "appended to the original filename.";

// The preview holds, pixel for pixel, plain libjpeg's decoding of the source scaled to width x height by the
// nearest-neighbour rule.
void ExpectPreviewIsThumbnailOf(const TBitmap* preview, const std::string& source, int width, int height)
{
    // ASSERT in a void helper only returns from the helper; the calling test goes on.
    ASSERT_NE(preview, nullptr);
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(fixtures::ReadFileBytes(source));
    // The reference is built from the source file alone, so it does not depend on how the program
    // scaled the picture.
    ExpectPixelsEqual(*preview, NearestNeighbourThumbnail(decoded, width, height));
}

class ThumbnailCommand : public CommandFixture {};

TEST_F(ThumbnailCommand, LandscapePhotographAtTheInitialSize)
{
    // 4000 x 3000 at the initial 640 gives 640 x 480: the longer side takes the typed size and the
    // other keeps the 4:3 ratio.
    const std::string source = Source("photo.jpg", fixtures::Recipe(4000, 3000));
    ChooseFile(source);
    ExpectConfirmation();
    ASSERT_EQ(Form1->Edit1->Text(), "640");
    ClickButton();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(confirmations, std::vector<std::string>{kConfirmation});
    // 670 is 640 + 30, and a typed 200 gives 230 elsewhere: the window becomes square on the typed
    // size, whatever the picture's ratio.
    EXPECT_EQ(Form1->Width(), 670);
    EXPECT_EQ(Form1->Height(), 670);
    EXPECT_FALSE(Form1->Image3->Visible());
    // The preview keeps its corner at (8, 72) and takes the thumbnail's own size.
    EXPECT_EQ(Form1->Image1->geometry(), QRect(8, 72, 640, 480));
    ExpectPreviewIsThumbnailOf(Preview(), source, 640, 480);
}

// One row: the source size, the text typed in the size box, and the thumbnail size it must give.
struct SizeCase {
    const char* label;
    int width;
    int height;
    const char* sizeText;
    int thumbWidth;
    int thumbHeight;
};

// Each through the real window: the ratio from the longer side (the width when square), enlargement, the other
// spellings of 640, and a half that must go to the even side.
const SizeCase kSizes[] = {
    {"portrait: the height is the longer side", 3000, 4000, "640", 480, 640},
    {"square: the width counts", 2000, 2000, "640", 640, 640},
    {"a smaller picture is enlarged", 320, 240, "640", 640, 480},
    {"hexadecimal $280", 800, 600, "$280", 640, 480},
    {"hexadecimal 0x280", 800, 600, "0x280", 640, 480},
    {"hexadecimal x280", 800, 600, "x280", 640, 480},
    {"leading blanks and zeros", 800, 600, "  0640", 640, 480},
    {"426.5 goes to the even 426", 1280, 853, "640", 640, 426},
    {"427.5 goes to the even 428", 1280, 855, "640", 640, 428},
    {"482.5 goes to 483 by the extended product", 768, 579, "640", 640, 483},
    {"57.5 goes to 58 by the twice-rounded ratio", 4102, 2051, "115", 115, 58},
};

TEST_F(ThumbnailCommand, ThumbnailSizesThroughTheWindow)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.label);
        // The fixture's lists keep growing across iterations, so each case empties them to see
        // only its own messages.
        errors.clear();
        confirmations.clear();
        // Every case reuses the name size.jpg with its own recipe.
        const std::string source = Source("size.jpg", fixtures::Recipe(c.width, c.height));
        TypeSize(c.sizeText);
        ChooseFile(source);
        ExpectConfirmation();
        ClickButton();
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(confirmations.size(), 1u);
        // For 1280 x 853 at 640, 853 x 640 / 1280 = 426.5, which goes to the even 426; 855 gives
        // 427.5 and so 428.
        EXPECT_EQ(Form1->Image1->geometry(), QRect(8, 72, c.thumbWidth, c.thumbHeight));
        ExpectPreviewIsThumbnailOf(Preview(), source, c.thumbWidth, c.thumbHeight);
    }
}

TEST_F(ThumbnailCommand, RefusedSizeTextShowsNoDialogAndKeepsTheWindowSize)
{
    // A first run leaves a preview and a 670 x 670 window behind.
    ChooseFile(Source("photo.jpg", fixtures::Recipe(400, 300)));
    ExpectConfirmation();
    ClickButton();
    // The refused texts must empty a preview, so one is made first; otherwise the emptiness checks
    // would prove nothing.
    ASSERT_NE(Preview(), nullptr);

    // Refused are trailing and inner blanks, a tab, decimals, exponents, doubled signs, bare
    // prefixes, separators, quotes and values outside a 32-bit int, such as $100000000, which is
    // 4294967296.
    const char* refused[] = {"640 ", "",   "   ",   "6 40",       "640.0",       "1e3",        "-$10",  "+-640",
                             "$",    "0x", "\t640", "2147483648", "-2147483649", "$100000000", "1,000", "'640'"};
    for (const char* text : refused) {
        SCOPED_TRACE(std::string("size text [") + text + "]");
        errors.clear();
        TypeSize(text);
        ExpectError();
        ClickButton();
        // The message quotes the text exactly as typed, blanks included.
        EXPECT_EQ(errors, std::vector<std::string>{std::string("'") + text + "' is not a valid integer value."});
        EXPECT_EQ(Preview(), nullptr) << "the preview is emptied before the text is read";
        EXPECT_TRUE(Form1->Image1->Picture().Empty());
        EXPECT_FALSE(Form1->Image3->Visible());
        EXPECT_EQ(Form1->Width(), 670);
        EXPECT_EQ(Form1->Height(), 670);
    }
    // The one dialog counted is the first run's, so none opened during the loop.
    EXPECT_EQ(dialogsOpened, 1) << "no dialog after a refused text";
}

TEST_F(ThumbnailCommand, CancelEndsTheRunSilentlyWithTheWindowResized)
{
    // The file exists only so the listing at the end has something to keep; the dialog is
    // cancelled before it is chosen.
    const std::string source = Source("photo.jpg", fixtures::Recipe(400, 300));
    TypeSize("200");
    CancelDialog();
    ClickButton();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(confirmations, std::vector<std::string>{});
    // The window already measures 200 + 30 when the dialog is cancelled, and cancelling does not
    // undo it.
    EXPECT_EQ(Form1->Width(), 230);
    EXPECT_EQ(Form1->Height(), 230);
    EXPECT_FALSE(Form1->Image3->Visible());
    EXPECT_TRUE(Form1->Image1->Picture().Empty());
    EXPECT_EQ(Form1->Image1->geometry(), QRect(8, 72, 105, 105)) << "the preview keeps its former size";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"}) << "no file is written";
}

TEST_F(ThumbnailCommand, MissingFileNamesTheFullPathAndIsOfferedAgain)
{
    // A path whose folder does not exist; the message must carry it whole.
    const std::string missing = PathInDir("no such folder/missing.jpg");
    ChooseFile(missing);
    ExpectError();
    ClickButton();
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot open file " + missing + "."});
    EXPECT_EQ(Form1->Width(), 670);
    EXPECT_TRUE(Form1->Image1->Picture().Empty());

    CancelDialog();
    ClickButton();
    // One dialog per click; the second starts from the name that failed.
    ASSERT_EQ(nameBoxAtOpen.size(), 2u);
    EXPECT_EQ(nameBoxAtOpen[0], "") << "the first dialog of a start has an empty name box";
    EXPECT_EQ(nameBoxAtOpen[1], missing);
}

TEST_F(ThumbnailCommand, FilesThatAreNoPhotographEndTheRunWithTheirError)
{
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* sizeText;
        std::string error;
    };
    // The empty file gives a different text at size 0 than at 640, so both sizes are checked.
    const Case cases[] = {
        {"zero bytes", {}, "640", "Floating point division by zero."},
        {"zero bytes at size 0", {}, "0", "Invalid floating point operation."},
        {"a PNG named .jpg", png, "640", "JPEG error #52."},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "640", "JPEG error #52."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        errors.clear();
        TypeSize(c.sizeText);
        ChooseFile(SourceBytes("picture.jpg", c.bytes));
        ExpectError();
        ClickButton();
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(Form1->Image1->Picture().Empty());
        // No thumbnail may be written for any of these files.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(PathInDir("picture_thumb.JPG"))));
    }
}

TEST_F(ThumbnailCommand, TwoRunsInARow)
{
    const std::string first = Source("first.jpg", fixtures::Recipe(800, 600));
    const std::string second = Source("second.jpg", fixtures::Recipe(300, 400));
    ChooseFile(first);
    ExpectConfirmation();
    ClickButton();
    ExpectPreviewIsThumbnailOf(Preview(), first, 640, 480);

    TypeSize("200");
    ChooseFile(second);
    ExpectConfirmation();
    ClickButton();
    ASSERT_EQ(nameBoxAtOpen.size(), 2u);
    EXPECT_EQ(nameBoxAtOpen[1], first) << "the second dialog starts with the first choice";
    // 300 x 400 at 200 gives 150 x 200, since the height is the longer side; the window becomes
    // 230 wide.
    EXPECT_EQ(Form1->Width(), 230);
    EXPECT_EQ(Form1->Image1->geometry(), QRect(8, 72, 150, 200));
    ExpectPreviewIsThumbnailOf(Preview(), second, 150, 200);
    EXPECT_EQ(confirmations.size(), 2u);
}

TEST_F(ThumbnailCommand, SizesNoBitmapCanHoldFailAndTheProgramGoesOn)
{
    const std::string source = Source("photo.jpg", fixtures::Recipe(4000, 3000));
    // 2147483647 is the largest int, so the text passes the integer check, but no bitmap of that
    // size can be made.
    TypeSize("2147483647");
    ChooseFile(source);
    ExpectError();
    ClickButton();
    EXPECT_EQ(errors, std::vector<std::string>{"Out of system resources."});
    EXPECT_TRUE(Form1->Image1->Picture().Empty()) << "the preview stays empty";

    TypeSize("64");
    ChooseFile(source);
    ExpectConfirmation();
    ClickButton();
    // errors still holds only the first run's message, so the second run succeeded after the
    // failure.
    EXPECT_EQ(errors.size(), 1u);
    ExpectPreviewIsThumbnailOf(Preview(), source, 64, 48);
}

}  // namespace
