#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "base/Version.h"

// The program's own command line, run as a person runs it from a terminal: where no window is needed, no display
// is either, and where none can be opened the program says so instead of aborting.
namespace {

struct Ran {
    int status = -1;
    bool crashed = true;
    QByteArray out, err;
};

// The environment of a terminal with no graphical session: no display of any kind, no platform chosen.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

Ran RunTolvaner(const QStringList& arguments, const QProcessEnvironment& environment, const QString& folder)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(TOLVANER_EXECUTABLE), arguments);
    Ran ran;
    if (!program.waitForStarted(10000) || !program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "tolvaner did not finish";
        return ran;
    }
    ran.crashed = program.exitStatus() != QProcess::NormalExit;
    ran.status = program.exitCode();
    ran.out = program.readAllStandardOutput();
    ran.err = program.readAllStandardError();
    return ran;
}

struct InformationCase {
    QStringList arguments;
    QByteArray starts;  // what standard output begins with
};

// --help and --version answer on standard output and exit 0, as GNU programs do, with no display at all; Qt's own
// options may come first.
TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray version = QByteArrayLiteral("tolvaner (Tolvaner) ") + TOLVANER_VERSION + '\n';
    const InformationCase cases[] = {
        {{QStringLiteral("--version")}, version},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")}, version},
        {{QStringLiteral("--help")}, QByteArrayLiteral("Usage: tolvaner [--] [PHOTOGRAPH|FOLDER]...\n")},
        {{QStringLiteral("photo.jpg"), QStringLiteral("--help")}, QByteArrayLiteral("Usage: tolvaner ")},
    };
    for (const InformationCase& information : cases) {
        SCOPED_TRACE(information.arguments.join(QLatin1Char(' ')).toStdString());
        const Ran ran = RunTolvaner(information.arguments, WithoutDisplay(), dir.path());
        EXPECT_FALSE(ran.crashed);
        EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
        EXPECT_TRUE(ran.out.startsWith(information.starts)) << ran.out.toStdString();
        EXPECT_EQ(ran.err, QByteArray());
        if (information.starts == version) {
            EXPECT_EQ(ran.out, version);
        }
    }
    // The help names every option the program takes.
    const Ran help = RunTolvaner({QStringLiteral("--help")}, WithoutDisplay(), dir.path());
    for (const char* option : {"--help", "--version", "--", "-platform", "tolvaner-thumb(1)"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    // Nothing was made, and no photograph was looked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

struct DisplayCase {
    const char* display;  // nullptr: DISPLAY unset
    const char* said;
};

// Without a display the program says so in one line and exits with 1, the status of a window that could not be
// started, rather than aborting with Qt's advice to reinstall it.
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A display number that no X server here serves.
    int unused = 4093;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QByteArray unusedDisplay = ':' + QByteArray::number(unused);
    const QByteArray atUnused = "tolvaner: no display could be opened at DISPLAY=" + unusedDisplay + '\n';
    const DisplayCase cases[] = {
        {nullptr, "tolvaner: no display could be opened (DISPLAY is not set)\n"},
        {unusedDisplay.constData(), atUnused.constData()},
    };
    for (const DisplayCase& display : cases) {
        SCOPED_TRACE(display.display ? display.display : "unset");
        QProcessEnvironment environment = WithoutDisplay();
        if (display.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.display));
        const Ran ran = RunTolvaner({QStringLiteral("photo.jpg")}, environment, dir.path());
        EXPECT_FALSE(ran.crashed);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, QByteArray(display.said));
        EXPECT_EQ(ran.out, QByteArray());
    }
}

// Headless runs (tests, a server making screenshots) choose the offscreen platform, which needs no display: it
// still starts, and refuses an unknown option with its usage line.
TEST(CommandLine, OffscreenPlatformStillStarts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Ran ran = RunTolvaner({QStringLiteral("--size=64")}, environment, dir.path());
    EXPECT_FALSE(ran.crashed);
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(ran.err.endsWith("tolvaner: unknown option '--size=64'\nUsage: tolvaner [--] [PHOTOGRAPH]...\n"))
        << ran.err.toStdString();
}

}  // namespace
