#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <string>

#include "JpegFixtures.h"
#include "XDisplay.h"

// The program started with photographs named on its command line, as a file manager's "Open With" starts it.
namespace {

bool Start(const XDisplay& display, QProcess& program, const QStringList& arguments)
{
    program.setProcessEnvironment(display.ClientEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TOLVANER_EXECUTABLE), arguments);
    return program.waitForStarted(10000);
}

// The window as it shows once painting has settled: two grabs in a row alike, and more than one colour in them.
QImage SettledGrab(XDisplay& display, unsigned long window)
{
    QImage previous;
    return display.GrabWhen(
        window,
        [&](const QImage& image) {
            const bool settled = image == previous && image.convertToFormat(QImage::Format_Indexed8).colorCount() > 1;
            previous = image;
            return settled;
        },
        20000);
}

fixtures::JpegRecipe SmoothPhoto()
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(800, 600);
    recipe.pixel = [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 255 / 799);
        rgb[1] = static_cast<std::uint8_t>(y * 255 / 599);
        rgb[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / 1398);
    };
    return recipe;
}

// `tolvaner FILE` makes the file that the button makes of the same photograph and shows the same
// confirmation; the next dialog then starts with that file's name and takes another.
TEST(HandedFiles, OneFileOnTheCommandLineIsTheButtonsRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(SmoothPhoto());
    const QString handed = dir.filePath(QStringLiteral("handed photo.jpg"));
    const QString chosen = dir.filePath(QStringLiteral("chosen photo.jpg"));
    fixtures::WriteFileBytes(handed.toStdString(), photo);
    fixtures::WriteFileBytes(chosen.toStdString(), photo);

    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    QProcess program;
    ASSERT_TRUE(Start(display, program, {handed}));
    const unsigned long window = display.WaitForWindow("Tolvane", 30000);
    ASSERT_NE(window, 0ul);

    const unsigned long first = display.WaitForWindow("Tolvaner", 30000);
    ASSERT_NE(first, 0ul) << "no confirmation for the handed file";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("handed photo_thumb.JPG"))));
    const QImage firstShown = SettledGrab(display, first);
    ASSERT_TRUE(display.Dismiss(first, "Tolvaner"));

    // The button, and the photograph's copy typed over the name the dialog starts with.
    ASSERT_TRUE(display.ClickAt(window, 112, 52));
    const unsigned long dialog = display.WaitForWindow("Open", 30000);
    ASSERT_NE(dialog, 0ul) << "the open-file dialog did not appear";
    const unsigned long second = display.ChooseInOpenDialog(dialog, chosen, "Tolvaner");
    ASSERT_NE(second, 0ul) << "no confirmation after the button";
    const QImage secondShown = SettledGrab(display, second);
    ASSERT_TRUE(display.Dismiss(second, "Tolvaner"));

    EXPECT_FALSE(firstShown.isNull());
    EXPECT_EQ(firstShown, secondShown) << "the same confirmation, pixel for pixel";
    const std::vector<std::uint8_t> byHand =
        fixtures::ReadFileBytes(dir.filePath(QStringLiteral("handed photo_thumb.JPG")).toStdString());
    const std::vector<std::uint8_t> byButton =
        fixtures::ReadFileBytes(dir.filePath(QStringLiteral("chosen photo_thumb.JPG")).toStdString());
    EXPECT_FALSE(byHand.empty());
    EXPECT_EQ(byHand, byButton) << "the same bytes";

    display.SendDeleteWindow(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Several files on the command line: one message at the end. With TOLVANER_SCREENSHOT naming a PNG file, that
// message is saved there as the screen shows it (the README's picture, docs/several-files.png).
TEST(HandedFiles, SeveralFilesOnTheCommandLineEndWithOneMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(SmoothPhoto());
    QStringList files;
    for (const char* name : {"beach.jpg", "garden.jpg", "notes.jpg", "sunset.jpg"}) {
        files << dir.filePath(QString::fromLatin1(name));
        if (files.back().endsWith(QLatin1String("notes.jpg")))
            fixtures::WriteFileBytes(files.back().toStdString(), {'s', 'h', 'o', 'p', 'p', 'i', 'n', 'g'});
        else
            fixtures::WriteFileBytes(files.back().toStdString(), photo);
    }

    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    QProcess program;
    ASSERT_TRUE(Start(display, program, QStringList{"--"} + files));
    const unsigned long window = display.WaitForWindow("Tolvane", 30000);
    ASSERT_NE(window, 0ul);
    const unsigned long message = display.WaitForWindow("Tolvaner", 30000);
    ASSERT_NE(message, 0ul) << "no message at the end";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"beach.jpg", "beach_thumb.JPG", "garden.jpg", "garden_thumb.JPG", "notes.jpg", "sunset.jpg",
                           "sunset_thumb.JPG"}));

    const QImage shown = SettledGrab(display, message);
    EXPECT_FALSE(shown.isNull());
    const QString screenshot = qEnvironmentVariable("TOLVANER_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        EXPECT_TRUE(shown.save(screenshot)) << screenshot.toStdString();
    }
    ASSERT_TRUE(display.Dismiss(message, "Tolvaner"));

    display.SendDeleteWindow(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Under a window manager the run that starts before the window is framed sizes the window as the button's run
// does: the whole window, frame and caption included, is the thumbnail's side and 30 pixels square.
TEST(HandedFiles, UnderAWindowManagerTheOuterSizeIsTheButtons)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString handed = dir.filePath(QStringLiteral("photo.jpg"));
    fixtures::WriteFileBytes(handed.toStdString(), fixtures::MakeJpeg(SmoothPhoto()));

    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    // openbox keeps a log and its sessions under the home folder: a private one, left behind by no test.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = display.ClientEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess windowManager;
    windowManager.setProcessEnvironment(environment);
    windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    windowManager.start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(windowManager.waitForStarted(10000)) << "is the openbox package installed?";
    ASSERT_TRUE(display.WaitForWindowManager(30000)) << "openbox did not take the screen";

    QProcess program;
    ASSERT_TRUE(Start(display, program, {handed}));
    const unsigned long window = display.WaitForWindow("Tolvane", 30000);
    ASSERT_NE(window, 0ul);
    const unsigned long message = display.WaitForWindow("Tolvaner", 30000);
    ASSERT_NE(message, 0ul) << "no confirmation for the handed file";
    // The box starts at 640.
    const QSize expected(640 + 30, 640 + 30);
    // The frame comes a moment after the window: wait for it to settle at the size, ten seconds at most.
    for (int tries = 0; tries < 200 && display.OuterGeometry(window).size() != expected; ++tries)
        QThread::msleep(50);
    const QRect outer = display.OuterGeometry(window);
    const QRect client = display.Geometry(window);
    EXPECT_EQ(outer.width(), expected.width()) << "client " << client.width() << " x " << client.height();
    EXPECT_EQ(outer.height(), expected.height()) << "client " << client.width() << " x " << client.height();
    EXPECT_LT(client.width(), outer.width()) << "openbox framed the window";
    EXPECT_LT(client.height(), outer.height()) << "openbox framed the window";
    ASSERT_TRUE(display.Dismiss(message, "Tolvaner"));

    display.SendDeleteWindow(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    windowManager.terminate();
    windowManager.waitForFinished(10000);
}

TEST(HandedFiles, AnOptionOfItsOwnIsRefusedWithoutAWindow)
{
    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    QProcess program;
    program.setProcessEnvironment(display.ClientEnvironment());
    program.start(QStringLiteral(TOLVANER_EXECUTABLE), {QStringLiteral("--size=64"), QStringLiteral("a.jpg")});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    // Qt may say something of its own first (a missing runtime folder, say); the program's lines end it.
    const std::string said = program.readAllStandardError().toStdString();
    const std::string refusal = "tolvaner: unknown option '--size=64'\nUsage: tolvaner [--] [PHOTOGRAPH]...\n";
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), refusal.size())), refusal) << said;
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(display.WaitForWindow("Tolvane", 0), 0ul) << "no window";
}

}  // namespace
