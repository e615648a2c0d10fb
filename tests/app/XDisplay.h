#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// A private X server (Xvfb) for one test and a client connection to it.
class XDisplay {
public:
    // Starts Xvfb on a display number of its own choosing with one 1280 x 1024 x 24 screen.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Running() const { return display_ != nullptr; }
    QString Name() const { return name_; }

    // The mapped top-level window with this name, waiting up to timeoutMs for it; 0 when none came.
    unsigned long WaitForWindow(const char* title, int timeoutMs);

    // The window's place on the root window and its size.
    QRect Geometry(unsigned long window);
    // The same of the window with its window manager's frame: the top-level window that holds it.
    QRect OuterGeometry(unsigned long window);
    // Waits up to timeoutMs until a window manager says it manages the screen (_NET_SUPPORTING_WM_CHECK).
    bool WaitForWindowManager(int timeoutMs);
    // The environment of a program that is to show its windows on this server: the test's own, with DISPLAY
    // pointing here and Qt asked for its X11 platform.
    QProcessEnvironment ClientEnvironment() const;

    // Starts program on this server with ClientEnvironment, its output going to the test's; false when it
    // could not be started.
    bool Launch(QProcess& process, const QString& program);

    // The window's contents as the screen shows them.
    QImage Grab(unsigned long window);
    // Grabs the window until ready accepts what it shows (the first paint may still be on its way) or timeoutMs
    // has passed; returns the last grab either way.
    QImage GrabWhen(unsigned long window, const std::function<bool(const QImage&)>& ready, int timeoutMs);
    // WM_CLASS: instance and class.
    QStringList WindowClass(unsigned long window);
    // The sizes of the icons in _NET_WM_ICON.
    std::vector<QSize> IconSizes(unsigned long window);

    // What a window manager sends when the user clicks the close box.
    void SendDeleteWindow(unsigned long window);

    // A person's hands, through xdotool's synthetic input; each returns whether it succeeded.
    bool Xdo(const QStringList& arguments) const;
    // Clicks at a point of a window.
    bool ClickAt(unsigned long window, int x, int y) const;
    // Presses Enter in a window, giving it the keyboard first: no window manager does that here.
    bool PressEnterIn(unsigned long window) const;
    // Presses Enter in a message window and waits until no window of that title is left.
    bool Dismiss(unsigned long window, const char* title);
    // Types path over what the open-file dialog's name box holds and presses Enter, again while no window titled
    // answerTitle appears (the name box's completer may take the first Enter for itself, and a person would press
    // it again); returns that window, or 0.
    unsigned long ChooseInOpenDialog(unsigned long dialog, const QString& path, const char* answerTitle);

private:
    void* display_ = nullptr;  // Display*, kept out of this header so that Xlib's macros stay in one file
    int serverPid_ = -1;
    QString name_;
};
