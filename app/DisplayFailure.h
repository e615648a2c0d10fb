#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// Watches Qt's messages while the application object connects to the display. When no platform plugin can start
// (no X server at DISPLAY, no Wayland compositor), Qt ends the program with an abort and a hint to reinstall it;
// this says instead, in one line, that no display could be opened, and exits with 1. Any other message seen
// meanwhile is passed on unchanged once the watch ends.
class DisplayFailure {
public:
    DisplayFailure();
    ~DisplayFailure();
    DisplayFailure(const DisplayFailure&) = delete;
    DisplayFailure& operator=(const DisplayFailure&) = delete;

private:
    struct Held {
        QtMsgType type;
        QString category;
        QString text;
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void PassOn();

    QtMessageHandler previous_;
    std::vector<Held> held_;
};
