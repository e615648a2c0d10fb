/*
 * Tests that an exception escaping Application->Dispatch, or a form's event handler, is reported
 * in a critical, application-modal message box. The box is captioned with the application's title,
 * has one OK button, and shows the message under the full-stop rule of TApplication::DisplayText.
 * The tests also check that aborts stay silent, that mouse capture is released before the box
 * shows, and that the event loop and focus carry on afterwards. Each test queues answers with a
 * ModalAnswerer through Then and checks through Answered how many boxes were met.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "ModalAnswerer.h"
#include "base/Exceptions.h"
#include "vcl/FormReader.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TForm.h"

namespace {

// One row of the rule: the exception's message and the exact text the box must show.
struct FullStopCase {
    const char* message;
    const char* shown;
};

// A stop is added after letters, non-ASCII letters, digits and after '?', ':' and '/', but not
// after '.', '!', ')', '-', ',', quotes, a space or a tab; an empty message stays empty.
const FullStopCase kFullStopCases[] = {
    {"abc", "abc."},
    {"x.", "x."},
    {"ok!", "ok!"},
    {"(a)", "(a)"},
    {"a-", "a-"},
    {"a ", "a "},
    {"a?", "a?."},
    {"a:", "a:."},
    {"7", "7."},
    {"a,", "a,"},
    {"'q'", "'q'"},
    {"\"q\"", "\"q\""},
    {"a/", "a/."},
    {"a\t", "a\t"},
    {"", ""},
    {"Größe ü", "Größe ü."},
    {"Größe", "Größe."},
    {"a\xe2\x80\xa6", "a\xe2\x80\xa6."},
};

TEST(ExceptionDisplay, FullStopRule)
{
    for (const FullStopCase& c : kFullStopCases) {
        // Names the message of a failing row, since the loop runs every row in one test.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(TApplication::DisplayText(c.message), c.shown);
    }
}

// What RecordAndConfirm copies off a box before answering it, because the box is closed once OK is
// pressed.
struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool applicationModal = false;
};

// Records the box and presses its OK button with Enter.
ModalAnswerer::Answer RecordAndConfirm(Shown& shown)
{
    // Captures shown by reference, so the Shown must outlive the dispatch; a failing ASSERT_NE
    // returns only from this lambda, not from the test.
    return [&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            shown.buttons << button->text();
        shown.applicationModal = box->windowModality() == Qt::ApplicationModal;
        // Everything is read before the key press, since Return answers and closes the box.
        ModalAnswerer::PressKey(box, Qt::Key_Return);
    };
}

class ExceptionBox : public ::testing::Test {
protected:
    // Every box's caption is expected to equal this title.
    void SetUp() override { Application->SetTitle("Tolvaner"); }
    // A box that was never answered would still be a top-level widget and fail here.
    void TearDown() override { EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "a window was left open"; }
};

struct Thrown {
    const char* label;
    std::function<void()> raise;
    const char* shown;
};

TEST_F(ExceptionBox, ShowsEachKindOfErrorWithCaptionIconAndOneOkButton)
{
    // Library exceptions, standard ones, bad_alloc and a thrown int; std::runtime_error's "disk on
    // fire" gains a stop, while bad_alloc and the int get fixed texts.
    const Thrown cases[] = {
        {"convert", [] { throw EConvertError("'abc' is not a valid integer value"); },
         "'abc' is not a valid integer value."},
        {"open", [] { throw EFOpenError("/no/such.jpg"); }, "Cannot open file /no/such.jpg."},
        {"jpeg", [] { throw EJPEG(52); }, "JPEG error #52."},
        {"zero divide", [] { throw EZeroDivide(); }, "Floating point division by zero."},
        {"stream", [] { throw EReadError(); }, "Stream read error."},
        {"ends in stop", [] { throw Exception("Done."); }, "Done."},
        {"empty", [] { throw Exception(""); }, ""},
        {"std", [] { throw std::runtime_error("disk on fire"); }, "disk on fire."},
        {"allocation", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"unknown", [] { throw 42; }, "An unknown error has occurred."},
    };
    for (const Thrown& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Shown and answerer for each case, so one case's box cannot answer for the next.
        Shown shown;
        ModalAnswerer answerer;
        answerer.Then(RecordAndConfirm(shown));
        // Answered is checked straight after, so Dispatch is expected to return only once the box
        // was shown and answered.
        Application->Dispatch(c.raise);
        ASSERT_EQ(answerer.Answered(), 1);
        EXPECT_EQ(shown.caption, "Tolvaner");
        EXPECT_EQ(shown.text.toStdString(), c.shown);
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QStringList{"OK"});
        EXPECT_TRUE(shown.applicationModal);
    }
}

// A subclass, to show that silence follows the EAbort hierarchy and not the exact type.
class EQuietAbort : public EAbort {};

TEST_F(ExceptionBox, AbortAndItsSubclassesAreSilent)
{
    ModalAnswerer answerer;
    // Closes any box that does appear, so a wrong result fails the test instead of hanging it.
    answerer.Then([](QWidget* modal) { modal->close(); });
    Application->Dispatch([] { throw EAbort(); });
    Application->Dispatch([] { throw EQuietAbort(); });
    // Gives a box that would be shown later time to appear before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(answerer.Answered(), 0);
    // The queued answer stays unused when nothing was shown.
    EXPECT_FALSE(answerer.Done());
}

TEST_F(ExceptionBox, HandlerWithoutExceptionShowsNothing)
{
    ModalAnswerer answerer;
    answerer.Then([](QWidget* modal) { modal->close(); });
    int ran = 0;
    Application->Dispatch([&] { ++ran; });
    // Same wait as for aborts: a box shown late would still be counted.
    QTest::qWait(30);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(answerer.Answered(), 0);
}

TEST_F(ExceptionBox, MouseCaptureIsReleasedFirst)
{
    QWidget window;
    window.show();
    window.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &window);
    // Starts as the window, so a value left unchanged shows the answer never ran.
    QWidget* grabberWhileShown = &window;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* modal) {
        grabberWhileShown = QWidget::mouseGrabber();
        // Escape also closes the box, so its single button need not be OK for this check.
        ModalAnswerer::PressKey(modal, Qt::Key_Escape);
    });
    Application->Dispatch([] { throw Exception("x"); });
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(grabberWhileShown, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// Form whose button handler always throws, reading the edit's text into the message.
class TTwoControlForm : public TForm {
public:
    TButton* Button1 = nullptr;
    TEdit* Edit1 = nullptr;
    int clicks = 0;

    void BindComponent(const std::string& name, TObject* component) override
    {
        if (name == "Button1")
            BindField(Button1, component);
        else if (name == "Edit1")
            BindField(Edit1, component);
    }
    TNotifyEvent FindMethod(const std::string& name) override
    {
        if (name == "Button1Click")
            return [this](TObject*) {
                ++clicks;
                // Uses the edit's current text, so each click's box shows the text set just before
                // it.
                throw EConvertError("'" + Edit1->Text() + "' is not a valid integer value");
            };
        // An empty handler is returned for any other name.
        return {};
    }
};

const char* const kTwoControls = R"(object Form: TTwoControlForm
  Caption = 'Test'
  ClientWidth = 200
  ClientHeight = 100
  object Button1: TButton
    Left = 8
    Top = 8
    Width = 80
    Height = 25
    Caption = 'Go'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Edit1: TEdit
    Left = 8
    Top = 40
    Width = 80
    Height = 21
    TabOrder = 1
    Text = 'abc'
  end
end
)";

TEST_F(ExceptionBox, LoopGoesOnAndFocusReturnsToTheWindow)
{
    TTwoControlForm form;
    ReadForm(form, kTwoControls, 96);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Three answers: one for the direct dispatch and one for each of the two clicks.
    std::vector<Shown> shown(3);
    ModalAnswerer answerer;
    for (Shown& s : shown)
        answerer.Then(RecordAndConfirm(s));

    // Focus is put on the edit before the first box, to be found there after it closes.
    form.Edit1->setFocus(Qt::OtherFocusReason);
    Application->Dispatch([] { throw Exception("first"); });
    ASSERT_EQ(answerer.Answered(), 1);
    // Activation goes through the window system, so it arrives a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    EXPECT_EQ(QApplication::focusWidget(), form.Edit1);

    form.Button1->setFocus(Qt::TabFocusReason);
    for (const char* text : {"x1", "x2"}) {
        form.Edit1->setText(text);
        // Return on the focused button clicks it; the handler's throw must reach the same box as a
        // dispatched one.
        QTest::keyClick(form.Button1, Qt::Key_Return);
        // Lets the box show and be answered before the edit's text changes for the next click.
        QTest::qWait(20);
    }
    ASSERT_EQ(answerer.Answered(), 3);
    // Two clicks for two key presses: the loop kept handling input after each box.
    EXPECT_EQ(form.clicks, 2);
    EXPECT_EQ(shown[1].text, "'x1' is not a valid integer value.");
    EXPECT_EQ(shown[2].text, "'x2' is not a valid integer value.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    // Focus goes back to the button, the widget focused when the box was raised.
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
}

}  // namespace
