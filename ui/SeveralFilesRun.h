#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <string>
#include <vector>

#include "thumbnail/ThumbnailSettings.h"

class TForm1;

// Several photographs handed to the window at once: each is made as the thumbnail command makes it, all with the
// settings read when the run starts, one file per turn of the event loop, so that the window repaints and can be moved
// meanwhile. A failure does not stop the others: its text (as the exception display would show it) is kept for the end.
// Esc or closing the window stops the run once the file in progress is done. At the end one beep and one
// message say how many thumbnails were made, how far a stopped run got, and which files failed and why; a
// window closed during the run closes once that message is dismissed.
class SeveralFilesRun : public QObject {
    Q_OBJECT

public:
    // paths: files, and folders standing for the photographs directly inside them.
    SeveralFilesRun(TForm1& form, const std::vector<std::string>& paths, const ThumbnailSettings& settings);

    // Whether the paths are for a several-file run: more than one, or a folder.
    static bool Takes(const std::vector<std::string>& paths);

    // Lists the photographs, takes the size controls out of use for the run's length and queues the first file.
    void Start();
    bool Running() const { return running_; }

    // The end message for the counts given; failures are lines as FailureLine makes them.
    static std::string EndMessage(std::size_t total, std::size_t done, std::size_t made, bool stopped,
                                  const std::vector<std::string>& failures);

Q_SIGNALS:
    // A file is done, made or failed: done files so far, before the next is queued.
    void FileDone(int done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Next();
    void Queue();
    void GiveBackControls();
    void Finish();

    TForm1& form_;
    std::vector<std::string> paths_;
    const ThumbnailSettings settings_;
    std::vector<std::string> files_;
    std::vector<std::string> failures_;
    std::size_t done_ = 0;
    std::size_t made_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closeRequested_ = false;
    QPointer<QWidget> focus_;
};
