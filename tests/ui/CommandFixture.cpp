#include "CommandFixture.h"

#include <QApplication>
#include <QChildEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/JpegSupport.h"
#include "graphics/TBitmap.h"
#include "ui/SeveralFilesRun.h"
#include "ui/Unit1.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

namespace {

int beepsHeard = 0;

// A modal window the test did not expect is a failure; it is still closed, so that the run goes on and ends.
void Unexpected(QWidget* modal, const char* expected)
{
    ADD_FAILURE() << "expected " << expected << ", got " << modal->metaObject()->className() << " \""
                  << modal->objectName().toStdString() << "\"";
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        ADD_FAILURE() << "it says: " << box->text().toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void AnswerBox(QWidget* modal, const char* objectName, std::vector<std::string>& texts,
               std::vector<std::string>& captions)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || box->objectName() != QLatin1String(objectName))
        return Unexpected(modal, objectName);
    texts.push_back(box->text().toStdString());
    captions.push_back(box->windowTitle().toStdString());
    QTest::keyClick(box, Qt::Key_Return);
}

QLineEdit* NameBox(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

}  // namespace

// The test targets link with --wrap for Qt's beep (tests/ui/CMakeLists.txt): every beep the program sounds is
// counted here instead of sounding.
extern "C" void __wrap__ZN12QApplication4beepEv()
{
    ++beepsHeard;
}

void CommandFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    beepsHeard = 0;
    answers.SetFallback([](QWidget* modal) { Unexpected(modal, "no further window"); });
    jpegSupport.emplace(TJPEGPixelFormat::jf24Bit);
    Application->Initialize();
    Application->SetTitle("Tolvaner");
    Application->CreateForm(Form1, "TFORM1");
    ASSERT_NE(Form1, nullptr);
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
}

void CommandFixture::TearDown()
{
    EXPECT_TRUE(answers.Done()) << "a dialog the test expected never appeared";
    runWatcher_.reset();
    Application->DestroyForms();
    jpegSupport.reset();
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "a window was left open";
}

int CommandFixture::Beeps()
{
    return beepsHeard;
}

namespace {

// The window makes a several-file run as its child when photographs are dropped, on a later turn of the event
// loop than the drop. The watcher hears the child being added while it is still being made, and connects to it
// from a call queued then: queued before the run queues its first file, so it comes before that file.
class RunWatcher : public QObject {
public:
    explicit RunWatcher(std::function<void(int)> afterEachFile) : afterEachFile_(std::move(afterEachFile)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && !connected_) {
            QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QTimer::singleShot(0, this, [this, child] {
                if (auto* run = qobject_cast<SeveralFilesRun*>(child.data()); run && !connected_) {
                    QObject::connect(run, &SeveralFilesRun::FileDone, this, afterEachFile_);
                    connected_ = true;
                }
            });
        }
        return false;
    }

private:
    std::function<void(int)> afterEachFile_;
    bool connected_ = false;
};

}  // namespace

void CommandFixture::AfterEachFileOfNextRun(std::function<void(int done)> afterEachFile)
{
    runWatcher_ = std::make_unique<RunWatcher>(std::move(afterEachFile));
    Form1->installEventFilter(runWatcher_.get());
}

std::string CommandFixture::PathInDir(const std::string& name) const
{
    return dir.filePath(QString::fromStdString(name)).toStdString();
}

std::string CommandFixture::Source(const std::string& name, const fixtures::JpegRecipe& recipe)
{
    return SourceBytes(name, fixtures::MakeJpeg(recipe));
}

std::string CommandFixture::SourceBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = PathInDir(name);
    fixtures::WriteFileBytes(path, bytes);
    return path;
}

void CommandFixture::TypeSize(const std::string& text)
{
    Form1->Edit1->clear();
    // A tab cannot be typed into the box (it moves the focus), but it can be pasted.
    if (text.find('\t') != std::string::npos)
        Form1->Edit1->insert(QString::fromStdString(text));
    else
        QTest::keyClicks(Form1->Edit1, QString::fromStdString(text));
    ASSERT_EQ(Form1->Edit1->Text(), text);
}

void CommandFixture::ClickButton()
{
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
}

void CommandFixture::ChooseFile(const std::string& path)
{
    answers.Then([this, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !NameBox(dialog))
            return Unexpected(modal, "the open-file dialog");
        ++dialogsOpened;
        QLineEdit* name = NameBox(dialog);
        nameBoxAtOpen.push_back(name->text().toStdString());
        // As a user would: the path into the name box, over whatever it holds, then the Open button. The text
        // is set whole rather than typed key by key, which would let the dialog's completer offer its own names.
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            return Unexpected(modal, "the open-file dialog to become active");
        name->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(name->hasFocus());
        name->setText(QString::fromStdString(path));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!open)
            return Unexpected(modal, "the open-file dialog with its Open button");
        QTest::mouseClick(open, Qt::LeftButton);
    });
}

void CommandFixture::CancelDialog()
{
    answers.Then([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !NameBox(dialog))
            return Unexpected(modal, "the open-file dialog");
        ++dialogsOpened;
        nameBoxAtOpen.push_back(NameBox(dialog)->text().toStdString());
        dialog->reject();
    });
}

void CommandFixture::ExpectError()
{
    answers.Then([this](QWidget* modal) { AnswerBox(modal, "ErrorBox", errors, captions); });
}

void CommandFixture::ExpectConfirmation(std::function<void()> whileShown)
{
    answers.Then([this, whileShown](QWidget* modal) {
        if (whileShown)
            whileShown();
        AnswerBox(modal, "MessageDialog", confirmations, captions);
    });
}

const TBitmap* CommandFixture::Preview() const
{
    return dynamic_cast<const TBitmap*>(Form1->Image1->Picture().Graphic());
}
