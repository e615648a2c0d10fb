#include "ui/SeveralFilesRun.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "files/FailureLine.h"
#include "files/PhotoFiles.h"
#include "ui/Unit1.h"
#include "vcl/Beep.h"
#include "vcl/MessageDialog.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"

namespace {

std::string Counted(std::size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

bool SeveralFilesRun::Takes(const std::vector<std::string>& paths)
{
    return paths.size() > 1 || (paths.size() == 1 && IsFolder(paths.front()));
}

SeveralFilesRun::SeveralFilesRun(TForm1& form, const std::vector<std::string>& paths, const ThumbnailSettings& settings)
    : QObject(&form), form_(form), paths_(paths), settings_(settings)
{
}

void SeveralFilesRun::Start()
{
    TPhotoList list;
    for (const std::string& path : paths_)
        AddPhotographsFor(list, path, false);
    for (TListedPhoto& photo : list.photos)
        files_.push_back(std::move(photo.path));
    for (const TListingFailure& failure : list.failures)
        failures_.push_back(FailureLine(failure.path, failure.text));
    running_ = true;
    // The size box keeps the run's size, and the button cannot start a run inside this one.
    focus_ = form_.focusWidget();
    form_.Button1->setEnabled(false);
    form_.Edit1->setEnabled(false);
    form_.installEventFilter(this);
    Queue();
}

void SeveralFilesRun::Queue()
{
    QTimer::singleShot(0, this, [this] { Next(); });
}

void SeveralFilesRun::Next()
{
    if (stopRequested_ || done_ == files_.size()) {
        Finish();
        return;
    }
    const std::string& file = files_[done_];
    try {
        form_.MakeOneOfSeveral(file, settings_);
        ++made_;
    } catch (...) {
        if (const std::optional<std::string> text = ShownExceptionText(std::current_exception()))
            failures_.push_back(FailureLine(file, *text));
    }
    ++done_;
    Q_EMIT FileDone(static_cast<int>(done_));
    Queue();
}

void SeveralFilesRun::GiveBackControls()
{
    form_.removeEventFilter(this);
    form_.Edit1->setEnabled(true);
    form_.Button1->setEnabled(true);
    if (focus_)
        focus_->setFocus(Qt::OtherFocusReason);
}

void SeveralFilesRun::Finish()
{
    running_ = false;
    GiveBackControls();
    MessageBeep(0);
    ShowMessage(EndMessage(files_.size(), done_, made_, done_ < files_.size(), failures_));
    if (closeRequested_)
        form_.close();
    deleteLater();
}

std::string SeveralFilesRun::EndMessage(std::size_t total, std::size_t done, std::size_t made, bool stopped,
                                        const std::vector<std::string>& failures)
{
    std::string text;
    if (stopped)
        text = "Stopped after " + std::to_string(done) + " of " + Counted(total, "photograph") + ". " +
               Counted(made, "thumbnail") + " made.";
    else if (total == 0)
        text = "No photographs found.";
    else
        text = std::to_string(made) + " of " + Counted(total, "thumbnail") + " made.";
    if (!failures.empty()) {
        text += "\n\nNot made:";
        for (const std::string& failure : failures)
            text += "\n" + failure;
    }
    return text;
}

bool SeveralFilesRun::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &form_ || !running_)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stopRequested_ = true;
        return true;
    }
    if (event->type() == QEvent::Close) {
        // The window closes once the end message has said how far the run got.
        stopRequested_ = true;
        closeRequested_ = true;
        event->ignore();
        return true;
    }
    return false;
}
