/*
 * Runs a private Xvfb server as a child process and talks to it over one Xlib connection. The
 * constructor forks Xvfb, learns its display number through a pipe, connects and installs an error
 * handler; the destructor closes the connection, then terminates and reaps the server. Window
 * search, geometry, class, icon and pixel queries go through that connection. Synthetic input
 * instead runs xdotool as a separate process with DISPLAY pointing here. WaitForWindow polls the
 * window tree, and the dialog helpers build on it to wait for windows to appear or go away.
 */
#include "XDisplay.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* Dpy(void* display)
{
    return static_cast<Display*>(display);
}

// Reads the display number that Xvfb writes once it is ready to take connections.
int ReadDisplayNumber(int fd)
{
    // Reads one byte at a time up to a newline, end of file or a read error. "12\n" gives 12; if
    // Xvfb exits without writing, the pipe reaches end of file and -1 comes back.
    std::string digits;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        digits += c;
    return digits.empty() ? -1 : std::atoi(digits.c_str());
}

// The handler in place before IgnoreVanishedWindows. It is shared by every XDisplay in the
// process.
XErrorHandler defaultErrorHandler = nullptr;

// A window listed a moment ago may be gone when it is asked about (a dialog closing while the test looks for the
// next window); Xlib's own handler would end the test process for that. Other errors still go to it.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return defaultErrorHandler ? defaultErrorHandler(display, error) : 0;
}

// The mapped window of that name among the children of parent, or further down: a window manager puts each
// top-level window into a frame window of its own.
Window FindViewable(Display* d, Window parent, const char* title, int depth)
{
    // Checks all direct children first, then descends into each in turn. Depth 1 searches only the
    // children, and depth 3 reaches three levels below parent. Requiring IsViewable skips windows
    // of that name that are unmapped or under an unmapped ancestor.
    Window root, itsParent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &itsParent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(d, children[i], &name) && name && std::string(name) == title &&
            XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        if (name)
            XFree(name);
    }
    // The descent runs only when no direct child matched, so the shallowest match wins.
    for (unsigned i = 0; i < count && !found && depth > 1; ++i)
        found = FindViewable(d, children[i], title, depth - 1);
    // Freed only after the recursion, which still reads the array.
    if (children)
        XFree(children);
    return found;
}

}  // namespace

XDisplay::XDisplay()
{
    // With -displayfd, Xvfb writes the display number it chose and a newline to this pipe once it
    // accepts connections.
    int ready[2];
    if (pipe(ready) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit keeps the forked copy from running the test's exit
        // handlers.
        _exit(127);
    }
    // The parent's write end must be closed. Otherwise ReadDisplayNumber would never see end of
    // file if Xvfb died without writing.
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return;
    }
    // Stored before the number is read, so the destructor stops the server even when no number
    // arrives.
    serverPid_ = pid;
    const int number = ReadDisplayNumber(ready[0]);
    close(ready[0]);
    if (number < 0)
        return;
    name_ = QStringLiteral(":%1").arg(number);
    // XOpenDisplay may return null, and then Running() reports false.
    display_ = XOpenDisplay(name_.toLatin1().constData());
    XErrorHandler previous = XSetErrorHandler(IgnoreVanishedWindows);
    // A second XDisplay in the same process would see its own handler as previous. Storing that
    // would make the handler call itself.
    if (previous != IgnoreVanishedWindows)
        defaultErrorHandler = previous;
}

XDisplay::~XDisplay()
{
    if (display_)
        XCloseDisplay(Dpy(display_));
    if (serverPid_ > 0) {
        // The connection is already closed here; waitpid blocks until Xvfb exits, so no zombie is
        // left behind.
        kill(serverPid_, SIGTERM);
        waitpid(serverPid_, nullptr, 0);
    }
}

unsigned long XDisplay::WaitForWindow(const char* title, int timeoutMs)
{
    Display* d = Dpy(display_);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Depth 3 from the root also reaches a client window inside a window manager's frame.
        // Polling is every 50 ms; with a timeout of 0 or less no search happens and 0 is returned.
        if (const Window found = FindViewable(d, DefaultRootWindow(d), title, 3))
            return found;
        QThread::msleep(50);
    }
    return 0;
}

QProcessEnvironment XDisplay::ClientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

bool XDisplay::Launch(QProcess& process, const QString& program)
{
    process.setProcessEnvironment(ClientEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    // ForwardedChannels sends the program's output to the test's own stdout and stderr.
    return process.waitForStarted(10000);
}

QImage XDisplay::GrabWhen(unsigned long window, const std::function<bool(const QImage&)>& ready, int timeoutMs)
{
    QImage image;
    QElapsedTimer clock;
    clock.start();
    // do-while grabs at least once even when timeoutMs is 0, each time after a 100 ms pause. A
    // null grab counts as not ready and is never passed to ready.
    do {
        QThread::msleep(100);
        image = Grab(window);
    } while ((image.isNull() || !ready(image)) && clock.elapsed() < timeoutMs);
    return image;
}

QRect XDisplay::Geometry(unsigned long window)
{
    Display* d = Dpy(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child;
    // Translating the window's (0, 0) gives its place on the root even inside a frame;
    // attributes.x and y would be relative to the parent.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

QRect XDisplay::OuterGeometry(unsigned long window)
{
    Display* d = Dpy(display_);
    const Window root = DefaultRootWindow(d);
    Window outer = window;
    // Climbs parents until the next one is the root: the frame under a window manager, or the
    // window itself without one.
    for (;;) {
        Window parent = 0, ignoredRoot = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, outer, &ignoredRoot, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        outer = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, outer, &attributes))
        return {};
    const int border = attributes.border_width;
    // Here x and y are relative to the root, and the size adds the border on both sides: width 200
    // with border 1 gives 202.
    return {attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
}

bool XDisplay::WaitForWindowManager(int timeoutMs)
{
    Display* d = Dpy(display_);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    QElapsedTimer clock;
    clock.start();
    do {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                              &count, &after, &data) == Success &&
                           data && count == 1;
        if (data)
            XFree(data);
        if (found)
            return true;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QImage XDisplay::Grab(unsigned long window)
{
    Display* d = Dpy(display_);
    const QRect area = Geometry(window);
    XImage* shot = XGetImage(d, window, 0, 0, unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    QImage image(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // Takes red from bits 16-23, green from 8-15 and blue from 0-7 of each pixel, the
            // layout of the 24-bit screen the constructor asks for.
            image.setPixel(x, y,
                           qRgb(int((pixel & shot->red_mask) >> 16), int((pixel & shot->green_mask) >> 8),
                                int(pixel & shot->blue_mask)));
        }
    XDestroyImage(shot);
    return image;
}

QStringList XDisplay::WindowClass(unsigned long window)
{
    XClassHint hint{};
    if (!XGetClassHint(Dpy(display_), window, &hint))
        return {};
    const QStringList result{QString::fromLatin1(hint.res_name), QString::fromLatin1(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::vector<QSize> XDisplay::IconSizes(unsigned long window)
{
    Display* d = Dpy(display_);
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<QSize> sizes;
    // The length is counted in 32-bit units, so up to 1 << 20 values are read.
    if (XGetWindowProperty(d, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return sizes;
    // 32-bit properties come back as longs: width, height, then width * height pixels, repeated.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Icons of 16 x 16 and then 48 x 48 give sizes at values[0] and values[258] (2 + 256). The
    // loop stops when fewer than two values remain.
    for (unsigned long i = 0; i + 2 <= count;) {
        const unsigned long w = values[i], h = values[i + 1];
        sizes.emplace_back(int(w), int(h));
        i += 2 + w * h;
    }
    XFree(data);
    return sizes;
}

void XDisplay::SendDeleteWindow(unsigned long window)
{
    Display* d = Dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // l[0] names the protocol and l[1] gives the time. With an empty event mask, the event goes to
    // the client that created the window.
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    // Flushed at once, since the test then only waits on the process and nothing else would send
    // the queued request.
    XFlush(d);
}

bool XDisplay::Xdo(const QStringList& arguments) const
{
    QProcess xdo;
    xdo.setProcessEnvironment(ClientEnvironment());
    xdo.start(QStringLiteral("xdotool"), arguments);
    // Success needs xdotool to finish within 10 s, normally, with exit code 0.
    return xdo.waitForFinished(10000) && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

bool XDisplay::ClickAt(unsigned long window, int x, int y) const
{
    // With --window, the move is relative to that window's origin; the click then lands at that
    // point with button 1.
    return Xdo({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)}) &&
           Xdo({"click", "1"});
}

bool XDisplay::PressEnterIn(unsigned long window) const
{
    // --sync waits until the focus has actually moved, so the key reaches that window.
    return Xdo({"windowfocus", "--sync", QString::number(window)}) && Xdo({"key", "Return"});
}

bool XDisplay::Dismiss(unsigned long window, const char* title)
{
    if (!PressEnterIn(window))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Each search returns at once while the window is still there, and takes about 100 ms once it
    // is gone. The loop stops on either that or 10 s.
    while (WaitForWindow(title, 100) && clock.elapsed() < 10000) {
    }
    return WaitForWindow(title, 100) == 0;
}

unsigned long XDisplay::ChooseInOpenDialog(unsigned long dialog, const QString& path, const char* answerTitle)
{
    if (!Xdo({"windowfocus", "--sync", QString::number(dialog)}))
        return 0;
    // The keyboard focus reaches the name box a moment after the window's.
    QThread::msleep(300);
    if (!Xdo({"key", "ctrl+a"}) || !Xdo({"type", "--delay", "20", path}))
        return 0;
    unsigned long answer = 0;
    // Up to three Enter presses, each followed by up to 5 s of waiting. An xdotool failure ends
    // the attempt with 0.
    for (int attempt = 0; attempt < 3 && !answer; ++attempt) {
        if (!Xdo({"key", "Return"}))
            return 0;
        answer = WaitForWindow(answerTitle, 5000);
    }
    return answer;
}
