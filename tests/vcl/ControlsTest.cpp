/*
 * Checks the form controls that are built from a text description. The fixture reads a small green
 * form into TControlsForm, which has three overlapping images, a button and an edit box.
 * BindComponent and FindMethod connect the named components and the Button1Click handler to the
 * form's fields. The tests paint image bitmaps through Fill, grab the form into a QImage and
 * compare pixels through At. Other tests drive sizing, picture assignment, a drawing failure,
 * window flags, focus and keys. Each test gets a new fixture, and with it a new form, and TearDown
 * closes and hides that form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <climits>
#include <string>

#include "ModalAnswerer.h"
#include "base/Exceptions.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "vcl/FormReader.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"

namespace {

// The fields stay null until BindComponent receives their name. clicks counts calls of the OnClick
// handler, so the key tests can tell whether the button was pressed.
class TControlsForm : public TForm {
public:
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TButton* Button1 = nullptr;
    TEdit* Edit1 = nullptr;
    int clicks = 0;

    // Each component name in kControls is matched to its field, and any other name is ignored.
    void BindComponent(const std::string& name, TObject* c) override
    {
        if (name == "Image1")
            BindField(Image1, c);
        else if (name == "Image2")
            BindField(Image2, c);
        else if (name == "Image3")
            BindField(Image3, c);
        else if (name == "Button1")
            BindField(Button1, c);
        else if (name == "Edit1")
            BindField(Edit1, c);
    }
    // Only Button1Click resolves to a handler, and it increments clicks. Any other name gets an
    // empty TNotifyEvent.
    TNotifyEvent FindMethod(const std::string& name) override
    {
        if (name == "Button1Click")
            return [this](TObject*) { ++clicks; };
        return {};
    }
};

// At y 10 to 49, Image1 spans x 10 to 49, Image2 spans 30 to 69 and Image3 spans 50 to 89. Button1
// covers 60 to 109 by 20 to 39, so it overlaps Image3. The client area is 120 by 100 on green,
// qRgb(0, 128, 0).
const char* const kControls = R"(object Form: TControlsForm
  Caption = 'Controls'
  ClientWidth = 120
  ClientHeight = 100
  Color = clGreen
  object Image1: TImage
    Left = 10
    Top = 10
    Width = 40
    Height = 40
  end
  object Image2: TImage
    Left = 30
    Top = 10
    Width = 40
    Height = 40
  end
  object Image3: TImage
    Left = 50
    Top = 10
    Width = 40
    Height = 40
  end
  object Button1: TButton
    Left = 60
    Top = 20
    Width = 50
    Height = 20
    Caption = 'Go'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Edit1: TEdit
    Left = 5
    Top = 70
    Width = 50
    Height = 21
    TabOrder = 1
    Text = '640'
  end
end
)";

class Controls : public ::testing::Test {
protected:
    void SetUp() override { ReadForm(form, kControls, 96); }
    // Closes and hides the form, so that tests which show it leave no window open for the next
    // test.
    void TearDown() override
    {
        form.close();
        form.hide();
    }

    // Calling Canvas first gives an empty image a bitmap of its own size. Each row from ScanLine
    // is then treated as QRgb values and overwritten pixel by pixel.
    void Fill(TImage& image, QRgb colour)
    {
        TCanvas& canvas = image.Canvas();
        TBitmap& bitmap = canvas.Target();
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                reinterpret_cast<QRgb*>(bitmap.ScanLine(y))[x] = colour;
    }

    // qRgb always carries full alpha, so ORing 0xff000000 into the grabbed pixel lets it compare
    // equal whatever alpha the grab produced.
    QRgb At(const QImage& shot, int x, int y) { return shot.pixel(x, y) | 0xff000000u; }

    TControlsForm form;
};

TEST_F(Controls, LaterImagesDrawOverEarlierOnesAndEmptyImagesDrawNothing)
{
    const QRgb green = qRgb(0, 128, 0), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    // grab renders the form into a pixmap without it being shown. Point (85, 45) lies in Image3
    // alone, and all three images are still empty here.
    QImage shot = form.grab().toImage();
    for (QPoint p : {QPoint(15, 15), QPoint(45, 45), QPoint(85, 45)}) {
        SCOPED_TRACE(p.x());
        EXPECT_EQ(At(shot, p.x(), p.y()), green) << "empty images show the window beneath";
    }
    // Image2 stays empty, so it must not hide the red of Image1 beneath it.
    Fill(*form.Image1, red);
    Fill(*form.Image3, blue);
    shot = form.grab().toImage();
    EXPECT_EQ(At(shot, 15, 15), red);
    EXPECT_EQ(At(shot, 45, 45), red) << "empty Image2 lets Image1 show through";
    EXPECT_EQ(At(shot, 55, 45), blue) << "Image3 lies over Image1";
    EXPECT_EQ(At(shot, 95, 45), green);

    // Hiding Image3 uncovers the green at (55, 45), while the red at (45, 45) is unaffected.
    form.Image3->SetVisible(false);
    EXPECT_FALSE(form.Image3->Visible());
    shot = form.grab().toImage();
    EXPECT_EQ(At(shot, 55, 45), green);
    EXPECT_EQ(At(shot, 45, 45), red);
}

TEST_F(Controls, ButtonLiesAboveImages)
{
    // Point (62, 30) lies inside both Button1 and Image3.
    Fill(*form.Image3, qRgb(0, 0, 255));
    const QImage shot = form.grab().toImage();
    // The button's face, not the image's blue, at a point both cover.
    EXPECT_NE(At(shot, 62, 30), qRgb(0, 0, 255));
}

TEST_F(Controls, CanvasOfAnEmptyImageIsANewWhiteBitmapOfItsSize)
{
    // With a 30 by 7 bitmap at (10, 10), the last pixel is at form point (39, 16), and x 41 lies
    // past the image's right edge at 40.
    form.Image1->SetWidth(30);
    form.Image1->SetHeight(7);
    TBitmap& bitmap = form.Image1->Canvas().Target();
    EXPECT_EQ(bitmap.Width(), 30);
    EXPECT_EQ(bitmap.Height(), 7);
    EXPECT_EQ(bitmap.Pixel(0, 0) | 0xff000000u, qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.Pixel(29, 6) | 0xff000000u, qRgb(255, 255, 255));
    EXPECT_EQ(&form.Image1->Canvas().Target(), &bitmap) << "the second call reuses the bitmap";
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(At(shot, 39, 16), qRgb(255, 255, 255));
    EXPECT_EQ(At(shot, 41, 16), qRgb(0, 128, 0)) << "nothing beyond the new size";
}

TEST_F(Controls, ImageSizesAreKeptAsSetAndTheWidgetClampsAtZero)
{
    struct Case {
        int width, height;
        QSize widget;
    };
    // Width and Height return the values as they were set, while the widget clamps them. For
    // example, -5 by 12 gives a widget of 0 by 12, and INT_MAX is capped at QWIDGETSIZE_MAX.
    const Case cases[] = {{0, 0, {0, 0}}, {-5, 12, {0, 12}}, {640, -1, {640, 0}}, {INT_MAX, 3, {QWIDGETSIZE_MAX, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        form.Image1->SetWidth(c.width);
        form.Image1->SetHeight(c.height);
        EXPECT_EQ(form.Image1->Width(), c.width);
        EXPECT_EQ(form.Image1->Height(), c.height);
        EXPECT_EQ(form.Image1->size(), c.widget);
        // Resizing never moves the image from the Left and Top given in kControls.
        EXPECT_EQ(form.Image1->pos(), QPoint(10, 10));
    }
    form.Image1->SetWidth(-3);
    form.Image1->SetHeight(4);
    EXPECT_FALSE(form.Image1->Canvas().Target().HasPixels()) << "a negative side gives a bitmap without pixels";
}

// Assigning a picture must produce a separate bitmap. Refilling the source afterwards proves that
// the copy holds its own pixels.
TEST_F(Controls, AssigningPicturesCopiesOrClears)
{
    Fill(*form.Image2, qRgb(1, 2, 3));
    form.Image1->Picture().Assign(form.Image2->Picture());
    auto* copy = dynamic_cast<TBitmap*>(form.Image1->Picture().Graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, form.Image2->Picture().Graphic());
    Fill(*form.Image2, qRgb(9, 9, 9));
    EXPECT_EQ(copy->Pixel(0, 0) | 0xff000000u, qRgb(1, 2, 3)) << "the copy does not follow its source";

    // A standalone TImage with no graphic, so assigning its picture clears the destination's
    // picture.
    TImage empty;
    form.Image1->Picture().Assign(empty.Picture());
    EXPECT_EQ(form.Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(form.Image1->size(), QSize(40, 40)) << "clearing keeps the image's size";
}

// Reports itself as a non-empty 10 by 10 graphic. Every Draw counts the call and then throws
// EJPEG(1).
class TRefusingPicture : public TGraphic {
public:
    int draws = 0;
    int Width() const override { return 10; }
    int Height() const override { return 10; }
    bool Empty() const override { return false; }
    void Draw(TCanvas&, const TRect&) override
    {
        ++draws;
        throw EJPEG(1);
    }
};

TEST_F(Controls, APictureThatFailsToDrawIsReportedOnceAndThenDrawsNothing)
{
    auto picture = std::make_unique<TRefusingPicture>();
    TRefusingPicture* refusing = picture.get();
    form.Image3->Picture().SetGraphic(std::move(picture));
    // Only bitmaps provide a canvas, so asking for the canvas of this graphic throws.
    EXPECT_THROW(form.Image3->Canvas(), EInvalidGraphic) << "only bitmaps can be drawn on";

    QString shown;
    ModalAnswerer answerer;
    // Records the text of the message box and confirms it with Return, so that the modal loop
    // returns.
    answerer.Then([&](QWidget* modal) {
        shown = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        ModalAnswerer::PressKey(modal, Qt::Key_Return);
    });
    // Two grabs each try to paint the image, but the failure must be reported once and never drawn
    // again.
    form.grab();
    form.grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.Answered() == 1; }));
    // The extra wait gives a second report time to appear before the counts are checked.
    QTest::qWait(30);
    EXPECT_EQ(refusing->draws, 1);
    EXPECT_EQ(shown, "JPEG error #1.");
}

TEST_F(Controls, WindowIsFixedWithOnlyACloseBoxInTheClassicLook)
{
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the user cannot resize it";
    for (QWidget* w :
         {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Button1), static_cast<QWidget*>(form.Edit1)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The form and both of its controls use the Windows style.
        EXPECT_EQ(w->style()->name().toLower(), "windows");
    }
}

// As each case shows, outer sizes of 0 or less give a client of 1 by 1, and sizes beyond the
// virtual desktop are cut to its width and height.
TEST_F(Controls, OuterSizeTakesWhatTheWindowSystemCanHold)
{
    const QRect desktop = form.screen()->virtualGeometry();
    struct Case {
        int outer;
        int width;   // expected client width
        int height;  // expected client height
    };
    // Offscreen windows have no frame, so the outer size is the client size.
    const Case cases[] = {
        {670, 670, 670},
        {30, 30, 30},
        {0, 1, 1},
        {-7, 1, 1},
        {INT_MIN, 1, 1},
        {INT_MAX, desktop.width(), desktop.height()},
        {desktop.width() + 1, desktop.width(), desktop.height()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        form.SetWidth(c.outer);
        form.SetHeight(c.outer);
        EXPECT_EQ(form.ClientWidth(), c.width);
        EXPECT_EQ(form.ClientHeight(), c.height);
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        // Repainting at every extreme size checks that painting copes with it.
        form.Repaint();
    }
    // After the extreme cases, an ordinary size is taken exactly.
    form.SetWidth(300);
    form.SetHeight(200);
    EXPECT_EQ(QSize(form.Width(), form.Height()), QSize(300, 200));
}

// Counts paintEvent calls, so a test can see whether painting happened without the event loop.
class CountingImage : public TImage {
public:
    using TImage::TImage;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TImage::paintEvent(event);
    }
};

TEST_F(Controls, RepaintPaintsAtOnce)
{
    auto* image = new CountingImage(&form);
    image->SetWidth(20);
    image->SetHeight(20);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Drains the pending paint events first, so that before counts only paints that happened
    // earlier.
    QApplication::processEvents();
    const int before = image->paints;
    form.SetWidth(200);
    form.Repaint();
    EXPECT_GT(image->paints, before) << "painted before returning, without the event loop";
}

TEST_F(Controls, FocusStartsOnTheButtonAndTabCycles)
{
    form.show();
    // Button1 has TabOrder 0, so it takes the focus when the window becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    EXPECT_EQ(form.Edit1->selectedText(), "640") << "entering the edit box by keyboard selects its text";
    QTest::keyClick(form.Edit1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    // With two focusable controls, Backtab cycles the same way as Tab, and neither key presses the
    // button.
    QTest::keyClick(form.Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    QTest::keyClick(form.Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    EXPECT_EQ(form.clicks, 0);
}

TEST_F(Controls, ArrowKeysOnTheButtonMoveToTheEditBox)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        // Focus is put back on the button before each key, so every arrow starts from the same
        // place.
        form.Button1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form.Button1, key);
        EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    }
    EXPECT_EQ(form.clicks, 0);
}

TEST_F(Controls, EnterAndSpacePressTheFocusedButtonOnly)
{
    struct Case {
        const char* label;
        bool onButton;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Only unmodified Enter, keypad Enter and Space on the focused button count as a click. Shift,
    // Ctrl or Alt, or focus in the edit box, give none.
    const Case cases[] = {
        {"Enter", true, Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", true, Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", true, Qt::Key_Space, Qt::NoModifier, 1},
        {"Shift+Enter", true, Qt::Key_Return, Qt::ShiftModifier, 0},
        {"Ctrl+Enter", true, Qt::Key_Return, Qt::ControlModifier, 0},
        {"Alt+Enter", true, Qt::Key_Return, Qt::AltModifier, 0},
        {"Enter in the edit box", false, Qt::Key_Return, Qt::NoModifier, 0},
        {"keypad Enter in the edit box", false, Qt::Key_Enter, Qt::KeypadModifier, 0},
        {"Space in the edit box", false, Qt::Key_Space, Qt::NoModifier, 0},
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* target = c.onButton ? static_cast<QWidget*>(form.Button1) : form.Edit1;
        target->setFocus(Qt::OtherFocusReason);
        // Reset for every case, so each expected count stands on its own.
        form.clicks = 0;
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(form.clicks, c.clicks);
    }
}

TEST_F(Controls, EditBoxTakesAnyTextOfAnyLength)
{
    // 100,000 characters, to check that the text is taken in full.
    const std::string longText(100000, '7');
    form.Edit1->SetText(longText);
    EXPECT_EQ(form.Edit1->Text(), longText);
    form.Edit1->SetText(" x\t'\"Größe");
    EXPECT_EQ(form.Edit1->Text(), " x\t'\"Größe");
    form.Edit1->setFocus(Qt::OtherFocusReason);
    // Moves the cursor to the end without selecting, so the typed 12 is appended rather than
    // replacing the text.
    form.Edit1->end(false);
    QTest::keyClicks(form.Edit1, "12");
    EXPECT_EQ(form.Edit1->Text(), " x\t'\"Größe12");
}

}  // namespace
