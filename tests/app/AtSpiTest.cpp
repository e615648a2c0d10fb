#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "JpegFixtures.h"
#include "XDisplay.h"

// What a screen reader hears of the program, read through the real accessibility bus (AT-SPI) as Orca reads
// it: a session bus of the test's own, the accessibility bus that at-spi-bus-launcher starts on it with the
// screen reader switched on, the program on the test's X server, and atspi-tree.py asking the bus.
namespace {

class AccessibilityBus {
public:
    explicit AccessibilityBus(const XDisplay& display) : environment_(display.ClientEnvironment())
    {
        session_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!session_.waitForReadyRead(10000))
            return;
        const QString address = QString::fromLatin1(session_.readLine()).trimmed();
        if (address.isEmpty())
            return;
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        launcher_.setProcessEnvironment(environment_);
        launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher_.start(QStringLiteral(TOLVANER_ATSPI_BUS_LAUNCHER), {"--launch-immediately"});
        if (!launcher_.waitForStarted(10000))
            return;
        // What a screen reader does as it starts; applications then switch their side of the bus on.
        QElapsedTimer clock;
        clock.start();
        while (!ready_ && clock.elapsed() < 20000) {
            QProcess send;
            send.setProcessEnvironment(environment_);
            send.start(QStringLiteral("dbus-send"),
                       {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:ScreenReaderEnabled",
                        "variant:boolean:true"});
            ready_ = send.waitForFinished(10000) && send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
            if (!ready_)
                QThread::msleep(100);
        }
    }

    ~AccessibilityBus()
    {
        // The launcher ends the accessibility bus it started; the session bus goes last.
        for (QProcess* process : {&launcher_, &session_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }

    bool Ready() const { return ready_; }
    const QProcessEnvironment& Environment() const { return environment_; }

    // The application's objects on the bus, once it shows top-level objects of these roles.
    QString Tree(const QString& application, const QStringList& roles) const
    {
        QProcess tree;
        tree.setProcessEnvironment(environment_);
        tree.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tree.start(QStringLiteral("/usr/bin/python3"), QStringList{TOLVANER_ATSPI_TREE, application} + roles);
        if (!tree.waitForFinished(60000) || tree.exitCode() != 0)
            return QStringLiteral("<atspi-tree.py failed>");
        return QString::fromUtf8(tree.readAllStandardOutput());
    }

private:
    QProcessEnvironment environment_;
    QProcess session_;
    QProcess launcher_;
    bool ready_ = false;
};

TEST(AtSpi, TheWindowItsControlsAndItsMessagesAreNamedOnTheAccessibilityBus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    fixtures::WriteFileBytes(photo.toStdString(), fixtures::MakeJpeg(fixtures::Recipe(400, 300)));

    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    AccessibilityBus bus(display);
    ASSERT_TRUE(bus.Ready()) << "no accessibility bus (are dbus-daemon and at-spi2-core installed?)";

    // Started with a photograph, so that the confirmation is up beside the window.
    QProcess program;
    program.setProcessEnvironment(bus.Environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TOLVANER_EXECUTABLE), {photo});
    ASSERT_TRUE(program.waitForStarted(10000));
    const unsigned long window = display.WaitForWindow("Tolvane", 30000);
    ASSERT_NE(window, 0ul);
    const unsigned long confirmation = display.WaitForWindow("Tolvaner", 30000);
    ASSERT_NE(confirmation, 0ul);

    EXPECT_EQ(bus.Tree(QStringLiteral("Tolvaner"), {"frame", "alert"}).toStdString(),
              "application: 'Tolvaner'\n"
              "  frame: 'Tolvane'\n"
              "    image: 'Thumbnail preview'\n"
              "    image: '' (not showing)\n"
              "    image: 'Tolvaner' (not showing)\n"
              "    push button: 'Load Me! Size Me!'\n"
              "    text: 'Longer side in pixels'\n"
              "  alert: 'Tolvaner'\n"
              "    label: '' (not showing)\n"
              "    label: 'The image has been resized and saved in the same directory as the original. The "
              "filename will have _thumb appended to the original filename.'\n"
              "    panel: ''\n"
              "      push button: 'OK'\n");

    QProcess xdo;
    xdo.setProcessEnvironment(display.ClientEnvironment());
    xdo.start(QStringLiteral("xdotool"), {"windowfocus", "--sync", QString::number(confirmation), "key", "Return"});
    ASSERT_TRUE(xdo.waitForFinished(10000));
    QElapsedTimer closing;
    closing.start();
    while (display.WaitForWindow("Tolvaner", 100) && closing.elapsed() < 10000) {
    }
    display.SendDeleteWindow(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
