/*
 * Builds the main window from its form description and checks what a user first sees: place, size,
 * colour and font, control geometry and stacking, splash pixels, the stored picture data, scaling
 * on a denser screen, the application's name and icon, and keyboard focus. The fixture registers
 * the JPEG picture kind and sets the title before each test. After each test it destroys the
 * forms, unregisters the kind and checks that no top-level window is left. Tests that need the
 * description text read it from the Qt resource :/TFORM1.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTest>
#include <string>

#include "JpegFixtures.h"
#include "ModalAnswerer.h"
#include "engine/JpegSupport.h"
#include "engine/TJPEGImage.h"
#include "ui/Unit1.h"
#include "vcl/FormReader.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TOpenDialog.h"

namespace {

// Pixels are compared with the alpha bits forced on, since qRgb sets full alpha.
const QRgb kGreen = qRgb(0, 128, 0);

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must happen before CreateForm: without the kind, the splash picture in the description
        // is not loaded, as the unregistered test shows.
        jpegSupport.emplace(TJPEGPixelFormat::jf24Bit);
        Application->Initialize();
        Application->SetTitle("Tolvaner");
    }
    void TearDown() override
    {
        Application->DestroyForms();
        jpegSupport.reset();
        // DestroyForms must also reset Form1, or the next test would see a stale pointer.
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "a window was left open";
    }

    // A failed open is reported but not fatal; readAll then gives an empty array, which the
    // callers' own checks catch.
    static QByteArray Description()
    {
        QFile file(QStringLiteral(":/TFORM1"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The JPEG picture kind registered, as the program does while it runs.
    std::optional<TJpegSupport> jpegSupport;
};

TEST_F(MainWindow, WindowAsItsDescriptionSetsItOut)
{
    Application->CreateForm(Form1, "TFORM1");
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_FALSE(Form1->isVisible()) << "built hidden; the message loop shows it";
    EXPECT_EQ(Form1->objectName(), "Form1");
    EXPECT_EQ(Form1->Caption(), "Tolvane");
    // The 192 dpi test keeps this same place while it doubles sizes.
    EXPECT_EQ(QPoint(Form1->Left(), Form1->Top()), QPoint(667, 83));
    EXPECT_EQ(QSize(Form1->ClientWidth(), Form1->ClientHeight()), QSize(222, 292));
    EXPECT_EQ(Form1->Color(), QColor(0, 128, 0));
    EXPECT_EQ(Form1->font().family(), "MS Sans Serif");
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->font().styleHint(), QFont::SansSerif) << "falls back to the system's sans-serif";
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());

    struct Control {
        const char* name;
        QWidget* widget;
        QRect geometry;
    };
    ASSERT_TRUE(Form1->Button1 && Form1->Edit1 && Form1->Image1 && Form1->Image2 && Form1->Image3 &&
                Form1->OpenDialog1);
    // Image3 is the 206 x 206 splash at Image1's corner, covering it until a run hides Image3.
    const Control controls[] = {
        {"Image1", Form1->Image1, {8, 72, 105, 105}}, {"Image2", Form1->Image2, {120, 72, 105, 105}},
        {"Image3", Form1->Image3, {8, 72, 206, 206}}, {"Button1", Form1->Button1, {56, 40, 113, 25}},
        {"Edit1", Form1->Edit1, {88, 8, 57, 21}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), c.name);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_EQ(c.widget->font().pixelSize(), 11) << "controls use the window's font";
    }
    EXPECT_EQ(Form1->OpenDialog1->objectName(), "OpenDialog1");
    EXPECT_EQ(Form1->OpenDialog1->FileName(), "");

    EXPECT_EQ(Form1->Button1->Caption(), "Load Me! Size Me!");
    EXPECT_FALSE(Form1->Button1->isDefault());
    EXPECT_FALSE(Form1->Button1->autoDefault());
    EXPECT_TRUE(Form1->Button1->shortcut().isEmpty()) << "no keyboard accelerator";
    EXPECT_TRUE(static_cast<bool>(Form1->Button1->OnClick)) << "bound by name to Button1Click";
    EXPECT_EQ(Form1->Edit1->Text(), "640");

    EXPECT_TRUE(Form1->Image1->Picture().Empty());
    EXPECT_TRUE(Form1->Image2->Picture().Empty());
    // Width and Height are known here while the bitmap is still null, so they come without
    // decoding.
    auto* splash = dynamic_cast<TJPEGImage*>(Form1->Image3->Picture().Graphic());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->Width(), 206);
    EXPECT_EQ(splash->Height(), 206);
    EXPECT_EQ(splash->Bitmap(), nullptr) << "decoded only at the first paint";
    EXPECT_TRUE(Form1->Image3->AutoSize());

    // Buttons and edit boxes above the images, the images in creation order.
    const QObjectList stack = Form1->children();
    // Qt keeps children() in stacking order with the last on top, so comparing indexes compares
    // depth.
    EXPECT_LT(stack.indexOf(Form1->Image1), stack.indexOf(Form1->Image2));
    EXPECT_LT(stack.indexOf(Form1->Image2), stack.indexOf(Form1->Image3));
    EXPECT_LT(stack.indexOf(Form1->Image3), stack.indexOf(Form1->Button1));
    EXPECT_LT(stack.indexOf(Form1->Image3), stack.indexOf(Form1->Edit1));
}

TEST_F(MainWindow, SplashPictureIsDrawnOverItsRectangleAndTheRestIsGreen)
{
    Application->CreateForm(Form1, "TFORM1");
    // RGB32 fixes the pixel format, so the comparisons do not depend on the grab's format.
    const QImage shot = Form1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(222, 292));

    const fixtures::Decoded splash = fixtures::DecodeJpeg(fixtures::ReadFileBytes(TOLVANER_SPLASH_JPEG));
    ASSERT_EQ(splash.width, 206);
    ASSERT_EQ(splash.height, 206);
    int differing = 0;
    for (int y = 0; y < 206; ++y)
        for (int x = 0; x < 206; ++x) {
            // Three bytes per pixel, row after row: pixel (x, y) starts at (y x 206 + x) x 3.
            const std::uint8_t* p = &splash.pixels[(std::size_t(y) * 206 + x) * 3];
            // Both sides are masked to 24 bits, so alpha cannot make equal colours differ.
            differing += (shot.pixel(8 + x, 72 + y) & 0xffffff) != (qRgb(p[0], p[1], p[2]) & 0xffffff);
        }
    EXPECT_EQ(differing, 0);

    const QRect button(56, 40, 113, 25), edit(88, 8, 57, 21), splashArea(8, 72, 206, 206);
    int notGreen = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint p(x, y);
            if (button.contains(p) || edit.contains(p) || splashArea.contains(p))
                continue;
            // Every pixel outside the three rectangles must have the form's colour.
            notGreen += (shot.pixel(p) | 0xff000000u) != kGreen;
        }
    EXPECT_EQ(notGreen, 0);
    // (60, 45) lies inside the button's rectangle and (140, 12) inside the edit box's, so both
    // controls must really be painted.
    EXPECT_NE(shot.pixel(60, 45) | 0xff000000u, kGreen) << "the button is drawn";
    EXPECT_EQ(shot.pixel(140, 12) | 0xff000000u, qRgb(255, 255, 255)) << "the edit box is white";
}

TEST_F(MainWindow, DescriptionCarriesTheCommittedSplashPicture)
{
    const QByteArray text = Description();
    // 16 is the length of the searched text, so the hex digits begin right after the brace.
    const int open = text.indexOf("Picture.Data = {");
    const int close = text.indexOf('}', open);
    ASSERT_GT(open, 0);
    ASSERT_GT(close, open);
    // simplified() folds line breaks into single spaces, which are then removed so fromHex sees
    // one run of digits.
    const QByteArray data = QByteArray::fromHex(text.mid(open + 16, close - open - 16).simplified().replace(' ', ""));
    ASSERT_GT(data.size(), 15);
    // A length byte of 10, then the 10-letter class name, fill bytes 0 to 10.
    EXPECT_EQ(data.left(11), QByteArray("\x0aTJPEGImage"));
    // Bytes 11 to 14 hold a little-endian count; the top byte is widened first, so shifting it by
    // 24 cannot overflow an int.
    const std::uint32_t count = std::uint8_t(data[11]) | std::uint8_t(data[12]) << 8 | std::uint8_t(data[13]) << 16 |
                                std::uint32_t(std::uint8_t(data[14])) << 24;
    // The count must match the bytes after the 15-byte header, and those bytes must be the splash
    // file unchanged.
    EXPECT_EQ(count, std::uint32_t(data.size() - 15));
    const std::vector<std::uint8_t> file = fixtures::ReadFileBytes(TOLVANER_SPLASH_JPEG);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 15, data.end()), file);

    // A baseline JFIF picture with three components.
    const std::vector<fixtures::Segment> segments = fixtures::ReadSegments(file);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].marker, 0xD8);
    EXPECT_EQ(segments[1].marker, 0xE0);
    EXPECT_EQ(std::string(segments[1].data.begin(), segments[1].data.begin() + 5), std::string("JFIF\0", 5));
    // Only the last baseline frame decides, and it needs three components at byte 5.
    bool baselineFrame = false;
    for (const fixtures::Segment& s : segments)
        if (s.marker == 0xC0)
            baselineFrame = s.data.size() > 5 && s.data[5] == 3;
    EXPECT_TRUE(baselineFrame);
}

TEST_F(MainWindow, UnregisteredJpegKindLeavesTheSplashEmptySilently)
{
    // Unregistered before the window is built, so the splash's picture kind is unknown while the
    // description is read.
    jpegSupport.reset();
    // Any modal window that appears is closed, so a message box cannot block the test; after
    // processEvents the count must still be zero.
    ModalAnswerer answerer;
    answerer.Then([](QWidget* modal) { modal->close(); });
    Application->CreateForm(Form1, "TFORM1");
    EXPECT_EQ(Form1->Image3->Picture().Graphic(), nullptr);
    const QImage shot = Form1->grab().toImage();
    // (100, 150) lies inside the splash rectangle, which shows the form's colour when no picture
    // is there.
    EXPECT_EQ(shot.pixel(100, 150) | 0xff000000u, kGreen);
    QApplication::processEvents();
    EXPECT_EQ(answerer.Answered(), 0);
}

TEST_F(MainWindow, DenserScreenScalesTheLayoutButNotThePicture)
{
    TForm1 form;
    // At 192 dots per inch every layout size doubles: font 11 becomes 22, the client area 222 x
    // 292 becomes 444 x 584, and the button (56, 40, 113, 25) becomes (112, 80, 226, 50).
    ReadForm(form, Description().toStdString(), 192);
    EXPECT_EQ(form.font().pixelSize(), 22);
    EXPECT_EQ(QSize(form.ClientWidth(), form.ClientHeight()), QSize(444, 584));
    EXPECT_EQ(form.Button1->geometry(), QRect(112, 80, 226, 50));
    EXPECT_EQ(form.Edit1->geometry(), QRect(176, 16, 114, 42));
    // Image1 doubles from 105 to 210, but Image3 stays 206 x 206 because it autosizes to its
    // picture, which is not scaled.
    EXPECT_EQ(form.Image1->geometry(), QRect(16, 144, 210, 210));
    EXPECT_EQ(form.Image3->geometry(), QRect(16, 144, 206, 206));
    EXPECT_EQ(QPoint(form.Left(), form.Top()), QPoint(667, 83));
}

TEST_F(MainWindow, TitleAndIconNameTheTaskBarEntryWhileTheCaptionStays)
{
    Application->CreateForm(Form1, "TFORM1");
    EXPECT_EQ(QCoreApplication::applicationName(), "Tolvaner");
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The corner must be fully transparent and (24, 30) fully opaque.
    const QImage image = icon.pixmap(48, 48).toImage();
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent background";
    EXPECT_EQ(qAlpha(image.pixel(24, 30)), 255);
    // The application's name is set apart from the window, which keeps the caption from its
    // description.
    EXPECT_EQ(Form1->windowTitle(), "Tolvane");
}

TEST_F(MainWindow, ButtonHasTheFocusAtStartAndEnterPressesIt)
{
    Application->CreateForm(Form1, "TFORM1");
    int clicks = 0;
    TObject* sender = nullptr;
    // Replaces the real handler so that key presses only count clicks and record the sender.
    Form1->Button1->OnClick = [&](TObject* s) {
        ++clicks;
        sender = s;
    };
    Form1->show();
    // Focus and key events need an active window, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
    QTest::keyClick(Form1->Button1, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, Form1->Button1);
    // Tab moves focus to the edit box, which selects its whole text on entry.
    QTest::keyClick(Form1->Button1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Form1->Edit1);
    EXPECT_EQ(Form1->Edit1->selectedText(), "640");
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "Enter in the edit box does not press the button";
}

}  // namespace
