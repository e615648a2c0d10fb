/*
 * Holds the one application object that Application points to. CreateForm loads the stored
 * description and passes the new form to AdoptForm, which reads the description into it, makes the
 * first successfully read form the main form, and keeps each form with a callback that nulls the
 * caller's pointer to it. Run shows the main form and runs the loop. Afterwards DestroyForms
 * deletes the forms, newest first. Dispatch sends any exception from a handler to HandleException.
 */
#include "vcl/TApplication.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QWidget>
#include <optional>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "vcl/DensityScaling.h"
#include "vcl/ErrorBox.h"
#include "vcl/FormReader.h"
#include "vcl/TForm.h"

namespace {
TApplication theApplication;
}

TApplication* const Application = &theApplication;

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Widgets cannot outlive the Qt application; a process that ends without DestroyForms leaves them to exit.
    if (!QCoreApplication::instance()) {
        for (OwnedForm& owned : forms_)
            (void)owned.form.release();
        forms_.clear();
    }
    DestroyForms();
}

void TApplication::Initialize()
{
    // Closing windows never ends the loop by itself; only the main form's closeEvent does, through
    // Terminate.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QFile::exists(QStringLiteral(":/MAINICON")))
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    // X11 names the task-bar entry after the application (WM_CLASS), not after the caption.
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

QByteArray TApplication::LoadDescription(const char* descriptionName)
{
    QFile file(QStringLiteral(":/") + QString::fromLatin1(descriptionName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(std::string("Resource ") + descriptionName + " not found");
    return file.readAll();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form, std::function<void()> clearReference,
                             const QByteArray& description)
{
    try {
        ReadForm(*form, description.toStdString(), ScreenPixelsPerInch());
    } catch (...) {
        clearReference();
        throw;
    }
    // Only a form whose description read without error can become the main form.
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back({std::move(form), std::move(clearReference)});
}

void TApplication::Run()
{
    // Without a main form no loop runs and the forms are destroyed at once.
    if (mainForm_) {
        mainForm_->show();
        mainForm_->activateWindow();
        QApplication::exec();
    }
    DestroyForms();
}

void TApplication::Terminate()
{
    QCoreApplication::exit(0);
}

void TApplication::DestroyForms()
{
    mainForm_ = nullptr;
    while (!forms_.empty()) {
        // Each entry is taken off the list before its reference is cleared and its form deleted,
        // so forms die in reverse creation order.
        OwnedForm last = std::move(forms_.back());
        forms_.pop_back();
        last.clearReference();
        last.form.reset();
    }
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr error)
{
    // A control that holds the mouse would keep it through the modal box and swallow the next click.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // An exception with no shown text, such as EAbort, opens no box.
    if (const std::optional<std::string> text = ShownExceptionText(error))
        ShowErrorBox(*text);
}

std::string TApplication::DisplayText(const std::string& message)
{
    return FullStopText(message);
}
