#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cfenv>

#include "JpegFixtures.h"
#include "ModalAnswerer.h"
#include "vcl/MessageDialog.h"
#include "vcl/TApplication.h"
#include "vcl/TOpenDialog.h"

// QObject::findChild asks QtCore's qt_qFindChild_helper, which this test wraps at link time
// (tests/vcl/CMakeLists.txt), so that Qt's name box can be hidden from the dialog.
namespace {
bool HidesNameBox(const QString& name);
}

extern "C" QObject* __real__Z20qt_qFindChild_helperPK7QObjectRK7QStringRK11QMetaObject6QFlagsIN2Qt15FindChildOptionEE(
    const QObject* parent, const QString& name, const QMetaObject& type, Qt::FindChildOptions options);

extern "C" QObject* __wrap__Z20qt_qFindChild_helperPK7QObjectRK7QStringRK11QMetaObject6QFlagsIN2Qt15FindChildOptionEE(
    const QObject* parent, const QString& name, const QMetaObject& type, Qt::FindChildOptions options)
{
    if (HidesNameBox(name))
        return nullptr;
    return __real__Z20qt_qFindChild_helperPK7QObjectRK7QStringRK11QMetaObject6QFlagsIN2Qt15FindChildOptionEE(
        parent, name, type, options);
}

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { Application->SetTitle("Tolvaner"); }
    void TearDown() override { EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "a window was left open"; }
};

struct Dismissal {
    const char* label;
    std::function<void(QWidget*)> dismiss;
};

TEST_F(Dialogs, MessageIsDismissedByEnterEscAndTheCloseBox)
{
    const Dismissal ways[] = {
        {"Enter", [](QWidget* box) { ModalAnswerer::PressKey(box, Qt::Key_Return); }},
        {"Esc", [](QWidget* box) { ModalAnswerer::PressKey(box, Qt::Key_Escape); }},
        {"close box", [](QWidget* box) { ModalAnswerer::CloseByWindowSystem(box); }},
        {"OK", [](QWidget* box) { static_cast<QMessageBox*>(box)->buttons().first()->click(); }},
    };
    for (const Dismissal& way : ways) {
        SCOPED_TRACE(way.label);
        ModalAnswerer answerer;
        answerer.Then(way.dismiss);
        ShowMessage("The image has been resized.");
        EXPECT_EQ(answerer.Answered(), 1);
    }
}

TEST_F(Dialogs, MessageHasTheTitleNoIconOneOkButtonWrappedTextAndIsCentred)
{
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "word ";
    QMessageBox* seen = nullptr;
    QString caption, label;
    QStringList buttons;
    bool wraps = false;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QPoint position, expected;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* modal) {
        seen = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(seen, nullptr);
        caption = seen->windowTitle();
        icon = seen->icon();
        for (QAbstractButton* b : seen->buttons())
            buttons << b->text();
        auto* textLabel = seen->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(textLabel, nullptr);
        label = textLabel->text();
        wraps = textLabel->wordWrap();
        const QRect monitor = QGuiApplication::primaryScreen()->geometry();
        const QSize size = seen->frameGeometry().size();
        expected = QPoint(monitor.left() + (monitor.width() - size.width()) / 2,
                          monitor.top() + (monitor.height() - size.height()) / 2);
        position = seen->frameGeometry().topLeft();
        ModalAnswerer::PressKey(seen, Qt::Key_Return);
    });
    ShowMessage(text);
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(caption, "Tolvaner");
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QStringList{"OK"});
    EXPECT_EQ(label.toStdString(), text);
    EXPECT_TRUE(wraps);
    EXPECT_EQ(position, expected);
}

TEST(OpenDialogPlacement, CentredHorizontallyAThirdOfTheFreeHeightDown)
{
    struct Case {
        QRect monitor;
        QSize dialog;
        QPoint expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {600, 400}, {340, 208}},    {{0, 0, 1280, 1024}, {601, 401}, {339, 207}},
        {{1920, 0, 1024, 768}, {500, 300}, {2182, 156}}, {{-1024, 100, 1024, 768}, {400, 500}, {-712, 189}},
        {{0, 0, 800, 600}, {805, 604}, {-2, -1}},  // larger than the monitor: truncation toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.monitor.x() << "," << c.dialog.width());
        EXPECT_EQ(TOpenDialog::Placement(c.monitor, c.dialog), c.expected);
    }
}

// Types a name into the dialog's name box and confirms it with Enter; records where the box started.
ModalAnswerer::Answer TypeName(const QString& name, QString* nameBoxAtStart = nullptr, QPoint* misplacement = nullptr)
{
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        if (nameBoxAtStart)
            *nameBoxAtStart = nameBox->text();
        if (misplacement)
            *misplacement =
                dialog->frameGeometry().topLeft() -
                TOpenDialog::Placement(QGuiApplication::primaryScreen()->geometry(), dialog->frameGeometry().size());
        nameBox->setText(name);
        QTest::keyClick(nameBox, Qt::Key_Return);
    };
}

TEST_F(Dialogs, OpenDialogReturnsATypedMissingPathAndStartsWithItNextTime)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/photo.jpg"));
    TOpenDialog dialog;
    QString atStart = QStringLiteral("unset");
    QPoint misplacement(-1, -1);
    ModalAnswerer answerer;
    answerer.Then(TypeName(missing, &atStart, &misplacement));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), missing.toStdString());
    EXPECT_EQ(atStart, QString()) << "the first time the name box is empty";
    EXPECT_EQ(misplacement, QPoint(0, 0));

    const QString second = dir.filePath(QStringLiteral("second.jpg"));
    answerer.Then(TypeName(second, &atStart));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(atStart, missing) << "the name box starts with the previous full path";
    EXPECT_EQ(dialog.FileName(), second.toStdString());

    answerer.Then([](QWidget* modal) { ModalAnswerer::PressKey(modal, Qt::Key_Escape); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), second.toStdString()) << "a cancel keeps the earlier choice";

    answerer.Then(TypeName(dir.filePath(QStringLiteral("third.jpg")), &atStart));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(atStart, second) << "after a cancel the name box starts with the earlier choice";
    EXPECT_TRUE(answerer.Done());
}

TEST_F(Dialogs, OpenDialogIsQtsOwnWithoutFilterForOneFileOfAnyName)
{
    QTemporaryDir dir;
    TOpenDialog dialog;
    bool native = true, anyFile = false, open = false, modal = false;
    QStringList filters{"unset"};
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* widget) {
        auto* d = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(d, nullptr);
        native = !d->testOption(QFileDialog::DontUseNativeDialog);
        anyFile = d->fileMode() == QFileDialog::AnyFile;
        open = d->acceptMode() == QFileDialog::AcceptOpen;
        modal = d->windowModality() == Qt::ApplicationModal;
        filters = d->nameFilters();
        d->setDirectory(dir.path());
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("relative name"));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(native);
    EXPECT_TRUE(anyFile);
    EXPECT_TRUE(open);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(filters.isEmpty() || filters == QStringList{"All Files (*)"}) << filters.join(";").toStdString();
    EXPECT_EQ(dialog.FileName(), QDir(dir.path()).filePath(QStringLiteral("relative name")).toStdString())
        << "a typed name comes back as a full path";
}

// TOpenDialog refines Qt's dialog through its name box, a private child that Qt could rename; the dialog still
// works without it (below), but this says at once that the refinements are lost.
TEST_F(Dialogs, QtsFileDialogStillHasTheNameBoxThatTheOpenDialogRefines)
{
    TOpenDialog dialog;
    QLineEdit* nameBox = nullptr;
    QWidget* focus = nullptr;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* modal) {
        nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        focus = modal->focusWidget();
        ModalAnswerer::PressKey(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_NE(nameBox, nullptr) << "this Qt's file dialog has no QLineEdit named fileNameEdit";
    EXPECT_EQ(focus, nameBox) << "the dialog's focus is in the name box";
}

bool nameBoxHidden = false;

bool HidesNameBox(const QString& name)
{
    return nameBoxHidden && name == QLatin1String("fileNameEdit");
}

// Makes the dialog miss Qt's name box while alive, as on a Qt that renamed it.
class NameBoxMissed {
public:
    NameBoxMissed() { nameBoxHidden = true; }
    ~NameBoxMissed() { nameBoxHidden = false; }
};

// Writes a name into the dialog's focused widget, found without knowing its name, and presses Enter there;
// a dialog that stays open is closed with Esc, so that a dialog that cannot be confirmed fails the test instead of
// waiting for ever. A null name presses Enter on what the box holds.
ModalAnswerer::Answer ConfirmThroughFocus(const QString& name, QString* shownDirectory = nullptr)
{
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* box = qobject_cast<QLineEdit*>(dialog->focusWidget());
        if (!box) {
            ADD_FAILURE() << "the focus is on no text box";
            dialog->reject();
            return;
        }
        // As for a person typing, the box has the keyboard focus: Qt then lets the typed name replace what the
        // list had selected.
        QApplication::setActiveWindow(dialog);
        box->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(box->hasFocus());
        if (!name.isNull())
            box->setText(name);
        QTest::keyClick(box, Qt::Key_Return);
        if (shownDirectory)
            *shownDirectory = dialog->directory().absolutePath();
        if (dialog->isVisible() && !shownDirectory)
            dialog->reject();
    };
}

TEST_F(Dialogs, OpenDialogWithoutQtsNameBoxStillReturnsTheTypedOrSelectedName)
{
    const NameBoxMissed missed;
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.jpg"));
    QFile(existing).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    TOpenDialog dialog;
    ModalAnswerer answerer;

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/photo.jpg"));
    answerer.Then(ConfirmThroughFocus(missing));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), missing.toStdString()) << "a typed path of a folder that does not exist";

    answerer.Then([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        d->setDirectory(dir.path());
        ConfirmThroughFocus(QStringLiteral("relative name"))(modal);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QDir(dir.path()).filePath(QStringLiteral("relative name")).toStdString())
        << "a typed name comes back as a full path";

    answerer.Then([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        // Qt leaves a focused name box as typed when a file is selected; whether the box already has the focus
        // depends on when the window system activated the dialog, so it is taken away first.
        auto* box = qobject_cast<QLineEdit*>(d->focusWidget());
        ASSERT_NE(box, nullptr);
        box->clearFocus();
        d->selectFile(existing);
        box->setFocus(Qt::OtherFocusReason);
        ConfirmThroughFocus(QString())(modal);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), existing.toStdString()) << "a file selected in the list";

    answerer.Then(ConfirmThroughFocus(QString()));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), existing.toStdString()) << "the dialog starts with the previous choice";

    // A folder's name opens the folder; the name typed next is taken in it.
    QString shown;
    answerer.Then([&](QWidget* modal) {
        ConfirmThroughFocus(dir.filePath(QStringLiteral("folder")), &shown)(modal);
        ConfirmThroughFocus(QStringLiteral("inside.jpg"))(modal);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, dir.filePath(QStringLiteral("folder")));
    EXPECT_EQ(dialog.FileName(), dir.filePath(QStringLiteral("folder/inside.jpg")).toStdString());
    EXPECT_TRUE(answerer.Done());
}

// At the size it opens with, the open dialog's detail view shows a photograph's name, size, type and date whole:
// each column is at least as wide as Qt's own item view needs for what it shows there, and all four fit side by
// side without scrolling.
TEST_F(Dialogs, OpenDialogColumnsShowTypicalTextsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("IMG_20241228_224512.jpg"));
    std::vector<std::uint8_t> bytes = fixtures::MakeJpeg(fixtures::Recipe(64, 48));
    bytes.resize(347341, 0);  // 339.2 KiB: a typical phone photograph's size text
    fixtures::WriteFileBytes(photo.toStdString(), bytes);
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A date whose every field has two digits, in the afternoon.
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 28), QTime(22, 45)), QFileDevice::FileModificationTime));
    }
    // Qt's dialog restores the column widths it saved last time in the user's settings: start from Qt's own.
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    TOpenDialog dialog;
    dialog.SetFileName(photo.toStdString());
    QStringList shown;
    std::vector<int> needed, given;
    int viewport = 0, length = 0;
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* modal) {
        auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // The file system model reads the folder and the file's details in a thread of its own.
        const auto detailsRead = [&] {
            if (model->rowCount(view->rootIndex()) != 1)
                return false;
            for (int column = 0; column < 4; ++column)
                if (model->index(0, column, view->rootIndex()).data().toString().isEmpty())
                    return false;
            return true;
        };
        for (int turn = 0; turn < 3000 && !detailsRead(); ++turn)
            QTest::qWait(10);
        for (int column = 0; column < 4; ++column) {
            shown << model->index(0, column, view->rootIndex()).data().toString();
            // What Qt's view needs to draw the column's contents unelided (public on the base class).
            needed.push_back(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
            given.push_back(view->header()->sectionSize(column));
        }
        viewport = view->viewport()->width();
        length = view->header()->length();
        ModalAnswerer::PressKey(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("IMG_20241228_224512.jpg"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("339"))) << shown[1].toStdString();
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(shown[column].toStdString());
        EXPECT_GE(given[static_cast<std::size_t>(column)], needed[static_cast<std::size_t>(column)]);
    }
    EXPECT_LE(length, viewport) << "the columns fit side by side";
}

TEST_F(Dialogs, OpenDialogKeepsTheFloatingPointMode)
{
    std::fesetround(FE_UPWARD);
    TOpenDialog dialog;
    ModalAnswerer answerer;
    answerer.Then([](QWidget* modal) {
        std::fesetround(FE_DOWNWARD);
        ModalAnswerer::PressKey(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

}  // namespace
