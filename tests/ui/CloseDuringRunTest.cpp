#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "CommandFixture.h"
#include "FileDrops.h"
#include "ui/SeveralFilesRun.h"
#include "ui/Unit1.h"

// Closing the window ends the program, so this runs in a process of its own: after it no event loop may start.
namespace {

class CloseDuringRun : public CommandFixture {};

TEST_F(CloseDuringRun, TheWindowClosesAfterTheMessageSaysHowFarTheRunGot)
{
    std::vector<std::string> sources;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        sources.push_back(Source(name, fixtures::Recipe(320, 240)));
    TypeSize("32");
    // Once the program is told to end, no event loop runs any more: a new one returns -1 at once.
    const auto quitting = [] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] { loop.exit(0); });
        return loop.exec() == -1;
    };
    ASSERT_FALSE(quitting());

    bool shownAfterClose = false;
    AfterEachFileOfNextRun([&](int done) {
        if (done != 1)
            return;
        // The close box, as the window manager sends it.
        Form1->windowHandle()->close();
        shownAfterClose = Form1->isVisible();
    });
    bool windowUpUnderMessage = false;
    ExpectConfirmation([&] { windowUpUnderMessage = Form1->isVisible(); });
    ASSERT_TRUE(DragAndDrop(*FilesData(sources)).dropped);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return answers.Done() && !QApplication::activeModalWidget() && !Form1->isVisible(); }));

    EXPECT_TRUE(shownAfterClose) << "the window waits for the file in progress and the message";
    EXPECT_TRUE(windowUpUnderMessage);
    EXPECT_EQ(confirmations, std::vector<std::string>{"Stopped after 1 of 3 photographs. 1 thumbnail made."});
    EXPECT_FALSE(Form1->isVisible()) << "closed once the message is dismissed";
    EXPECT_TRUE(quitting()) << "and the program ends";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"1.jpg", "1_thumb.JPG", "2.jpg", "3.jpg"}));
}

}  // namespace
