/*
 * Checks what Qt's accessibility layer reports about the main window: the role, name and
 * visibility of each control, whether the window's interface lists them as children, the image
 * details of the preview after a thumbnail is made, and the role and text of message boxes. The
 * tests drive the window through the CommandFixture helpers: choose a file, queue the answer to a
 * dialog, then click the button. Each expectation reads the interfaces only after those steps have
 * run.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>

#include "CommandFixture.h"
#include "ui/Unit1.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

// What assistive technologies are told of the window: Qt's accessibility interfaces are what its AT-SPI bridge
// hands to a screen reader.
namespace {

// A snapshot of what one object's accessibility interface tells a screen reader.
struct Told {
    QAccessible::Role role;
    QString name;
    bool invisible;
};

Told TellOf(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // An object with no interface reports NoRole, a placeholder name and invisible. The case then
    // fails on readable values instead of dereferencing null.
    if (!face)
        return {QAccessible::NoRole, QStringLiteral("<no interface>"), true};
    return {face->role(), face->text(QAccessible::Name), face->state().invisible != 0};
}

// The interfaces directly below the window's.
std::vector<QAccessibleInterface*> Children(QWidget* window)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    std::vector<QAccessibleInterface*> children;
    // If the window has no interface, the loop never runs and the list is empty.
    for (int i = 0; face && i < face->childCount(); ++i)
        children.push_back(face->child(i));
    return children;
}

class Accessibility : public CommandFixture {};

TEST_F(Accessibility, TheWindowAndItsControlsHaveNamesAndRoles)
{
    struct Case {
        const char* label;
        QObject* object;
        QAccessible::Role role;
        const char* name;
        bool invisible;
    };
    // Image1 starts out invisible but already carries its name, so the name does not depend on a
    // thumbnail being shown.
    const Case cases[] = {
        {"the window, by its caption", Form1, QAccessible::Window, "Tolvane", false},
        {"the size box", Form1->Edit1, QAccessible::EditableText, "Longer side in pixels", false},
        {"the button, by its caption", Form1->Button1, QAccessible::Button, "Load Me! Size Me!", false},
        {"the splash picture", Form1->Image3, QAccessible::Graphic, "Tolvaner", false},
        {"the preview, empty at start", Form1->Image1, QAccessible::Graphic, "Thumbnail preview", true},
        {"the never filled image", Form1->Image2, QAccessible::Graphic, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Told told = TellOf(c.object);
        EXPECT_EQ(told.role, c.role);
        EXPECT_EQ(told.name, QString::fromUtf8(c.name));
        EXPECT_EQ(told.invisible, c.invisible);
    }

    // A screen reader walks down from the window: every control is a child of its interface.
    std::vector<QObject*> below;
    for (QAccessibleInterface* child : Children(Form1))
        below.push_back(child ? child->object() : nullptr);
    for (QObject* control : {static_cast<QObject*>(Form1->Edit1), static_cast<QObject*>(Form1->Button1),
                             static_cast<QObject*>(Form1->Image1), static_cast<QObject*>(Form1->Image3)})
        EXPECT_NE(std::find(below.begin(), below.end(), control), below.end()) << control->objectName().toStdString();
}

TEST_F(Accessibility, ThePreviewShowsOnceItHoldsAThumbnail)
{
    // An 800 x 600 source with a 640 longer side gives 640 x 600 x 640 / 800, that is 640 x 480,
    // the size checked below.
    ChooseFile(Source("photo.jpg", fixtures::Recipe(800, 600)));
    ExpectConfirmation();
    ClickButton();

    const Told preview = TellOf(Form1->Image1);
    EXPECT_EQ(preview.name, QStringLiteral("Thumbnail preview"));
    EXPECT_FALSE(preview.invisible);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Form1->Image1);
    ASSERT_NE(face, nullptr);
    QAccessibleImageInterface* image = face->imageInterface();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageSize(), QSize(640, 480));
    EXPECT_EQ(image->imageDescription(), QStringLiteral("Thumbnail preview"));
    // Once the preview holds a thumbnail, the splash picture is expected to be hidden.
    EXPECT_TRUE(TellOf(Form1->Image3).invisible) << "the hidden splash picture";
}

TEST_F(Accessibility, MessageBoxesAreAlertsWithTheirText)
{
    Told confirmation{}, error{};
    QString confirmationText, errorText;
    // Reads whichever modal widget is active at the moment it is called, so the result only means
    // something while a box is open.
    const auto record = [](Told& told, QString& text) {
        QWidget* box = QApplication::activeModalWidget();
        told = TellOf(box);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        text = face ? face->text(QAccessible::Value) : QString();
    };
    ChooseFile(Source("photo.jpg", fixtures::Recipe(80, 60)));
    ExpectConfirmation([&] { record(confirmation, confirmationText); });
    ClickButton();
    // A second click with a file that does not exist should raise an error box. The queued answer
    // records the box, then accepts it to close it.
    ChooseFile(PathInDir("missing.jpg"));
    answers.Then([&](QWidget* modal) {
        record(error, errorText);
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->accept();
    });
    ClickButton();

    EXPECT_EQ(confirmation.role, QAccessible::AlertMessage);
    EXPECT_EQ(confirmation.name, QStringLiteral("Tolvaner"));
    // The confirmation's accessible value must equal the first text the fixture collected from a
    // confirmation.
    EXPECT_EQ(confirmationText.toStdString(), confirmations.at(0));
    EXPECT_EQ(error.role, QAccessible::AlertMessage);
    EXPECT_EQ(error.name, QStringLiteral("Tolvaner"));
    EXPECT_EQ(errorText.toStdString(), "Cannot open file " + PathInDir("missing.jpg") + ".");
}

}  // namespace
