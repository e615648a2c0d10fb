/*
 * Checks that files handed over by a drag take the same path as the button: one dropped file gives
 * the button's results without the dialog, and several files or a folder run in turn with one end
 * message. It also checks that unsuitable drags are refused, that Esc stops between files, and
 * that a refused size ends a run before any file. Each test arranges answers to the windows it
 * expects through CommandFixture, drags with DragAndDrop, and waits with WaitForTheRun before it
 * checks the files, messages, beeps, preview and window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <string>

#include "CommandFixture.h"
#include "FileDrops.h"
#include "ThumbnailPixels.h"
#include "graphics/TBitmap.h"
#include "ui/SeveralFilesRun.h"
#include "ui/Unit1.h"
#include "vcl/Beep.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TOpenDialog.h"

namespace {

// The one-file confirmation, checked only on the dropped run. A several-file run reports counts
// instead.
const char kConfirmation[] =
    "The image has been resized and saved in the same directory as the original. The filename will have _thumb "
    "appended to the original filename.";

bool Exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// The thumbnail that plain libjpeg and the nearest-neighbour rule give, to compare previews with.
QImage ExpectedThumbnail(const std::string& path, int width, int height)
{
    // Decodes and scales independently of the program. A grey image (one component) repeats its
    // value in red, green and blue, so it compares with RGB32 previews.
    const fixtures::Decoded d =
        NearestNeighbourThumbnail(fixtures::DecodeJpeg(fixtures::ReadFileBytes(path)), width, height);
    QImage image(d.width, d.height, QImage::Format_RGB32);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const std::uint8_t* p =
                &d.pixels[(std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * std::size_t(d.components)];
            image.setPixel(x, y, d.components == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]));
        }
    return image;
}

class HandedFiles : public CommandFixture {
protected:
    // Until the run a drop started is over: every expected window answered and none left up.
    void WaitForTheRun()
    {
        // A drop's run starts after the drop returns, so the test polls. Each condition can hold
        // before the others, since the last answer may be given while its window is still up or
        // while the run is still finishing.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return answers.Done() && !QApplication::activeModalWidget() && !Form1->Running(); }));
    }

    // One turn of the event loop, so that whatever a drop queued has started.
    static void Turn()
    {
        bool turned = false;
        // A zero-time timer fires on a later pass of the loop, after the events already queued, so
        // its flag marks one full turn.
        QTimer::singleShot(0, [&] { turned = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }));
    }

    QStringList Entries() const
    {
        // Only files, sorted by name and hidden ones included, so any stray output or temporary
        // file would show.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// What a run left behind, to compare a dropped file's run with the button's.
struct Outcome {
    std::vector<std::string> errors;
    std::vector<std::string> confirmations;
    std::vector<std::uint8_t> output;
    QSize window;
    QImage preview;
    int beeps = 0;
};

TEST_F(HandedFiles, OneDroppedFileIsTheButtonsRunWithoutTheDialog)
{
    const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(fixtures::Recipe(800, 600));
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;  // empty with missing: no file at all
        bool missing;
        const char* sizeText;
        bool succeeds;
    };
    const Case cases[] = {
        {"a photograph at the first size", photo, false, "640", true},
        {"a photograph at another size", photo, false, "$C8", true},
        {"text named .jpg", {'h', 'e', 'l', 'l', 'o'}, false, "640", false},
        {"a file that is not there", {}, true, "640", false},
        {"zero bytes", {}, false, "120", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Outputs and sources of the previous case are removed, so Exists and the byte comparisons
        // see only this case, and the missing case truly has no file.
        const std::string byButton = PathInDir("by button.jpg"), dropped = PathInDir("dropped.jpg");
        QFile::remove(QString::fromStdString(PathInDir("by button_thumb.JPG")));
        QFile::remove(QString::fromStdString(PathInDir("dropped_thumb.JPG")));
        QFile::remove(QString::fromStdString(byButton));
        QFile::remove(QString::fromStdString(dropped));
        // The same bytes under two names let both runs' outputs be compared byte for byte.
        if (!c.missing) {
            SourceBytes("by button.jpg", c.bytes);
            SourceBytes("dropped.jpg", c.bytes);
        }
        TypeSize(c.sizeText);

        Outcome outcomes[2];
        // Run 0 chooses the file in the dialog and clicks the button, while run 1 drops the other
        // file. Both runs fill an Outcome the same way.
        for (int run = 0; run < 2; ++run) {
            errors.clear();
            confirmations.clear();
            const int beepsBefore = Beeps();
            const int dialogsBefore = dialogsOpened;
            if (run == 0)
                ChooseFile(byButton);
            if (c.succeeds)
                ExpectConfirmation();
            else
                ExpectError();
            if (run == 0) {
                ClickButton();
            } else {
                const std::unique_ptr<QMimeData> data(FilesData({dropped}));
                const Dragged drag = DragAndDrop(*data);
                EXPECT_TRUE(drag.entered);
                // DragAndDrop holds Shift when a move is offered, so this shows that the window
                // still answers with a copy.
                EXPECT_EQ(drag.action, Qt::CopyAction) << "taken as a copy, never a move";
                EXPECT_TRUE(drag.dropped);
                WaitForTheRun();
                EXPECT_EQ(dialogsOpened, dialogsBefore) << "no dialog for a dropped file";
                EXPECT_EQ(Form1->OpenDialog1->FileName(), dropped) << "the dropped file is the dialog's choice";
            }
            Outcome& o = outcomes[run];
            o.errors = errors;
            o.confirmations = confirmations;
            const std::string output = PathInDir(run == 0 ? "by button_thumb.JPG" : "dropped_thumb.JPG");
            if (Exists(output))
                o.output = fixtures::ReadFileBytes(output);
            o.window = QSize(Form1->Width(), Form1->Height());
            // A failing run may leave no preview, which is recorded as a null image.
            o.preview = Preview() ? Preview()->Image() : QImage();
            o.beeps = Beeps() - beepsBefore;
            EXPECT_FALSE(Form1->Image3->Visible());
        }
        EXPECT_EQ(outcomes[1].confirmations, outcomes[0].confirmations);
        EXPECT_EQ(outcomes[1].output, outcomes[0].output) << "the same bytes";
        EXPECT_EQ(outcomes[1].window, outcomes[0].window);
        EXPECT_EQ(outcomes[1].preview, outcomes[0].preview);
        EXPECT_EQ(outcomes[1].beeps, outcomes[0].beeps);
        if (c.succeeds) {
            EXPECT_EQ(outcomes[0].errors, std::vector<std::string>{});
            EXPECT_EQ(outcomes[1].errors, std::vector<std::string>{});
            EXPECT_EQ(outcomes[1].confirmations, std::vector<std::string>{kConfirmation});
            EXPECT_FALSE(outcomes[1].output.empty());
            EXPECT_EQ(outcomes[1].beeps, 1);
        } else {
            // The dropped run's error is the button's text with the first mention of the button's
            // path replaced by the dropped path. A message that names no path is compared
            // unchanged.
            ASSERT_EQ(outcomes[0].errors.size(), 1u);
            // The same text, but naming the dropped file.
            std::string expected = outcomes[0].errors[0];
            const std::string::size_type at = expected.find(byButton);
            if (at != std::string::npos)
                expected.replace(at, byButton.size(), dropped);
            EXPECT_EQ(outcomes[1].errors, std::vector<std::string>{expected});
            EXPECT_TRUE(outcomes[1].output.empty());
        }
    }

    // The next dialog opens with the dropped file, as after a choice.
    CancelDialog();
    // The last case left the dropped file as the dialog's file, so the dialog the button opens
    // must show that name.
    ClickButton();
    ASSERT_FALSE(nameBoxAtOpen.empty());
    EXPECT_EQ(nameBoxAtOpen.back(), PathInDir("dropped.jpg"));
}

TEST_F(HandedFiles, SeveralDroppedFilesAreMadeInTurnWithOneReportAtTheEnd)
{
    // A name that is not UTF-8 among them: it travels percent-encoded and must reach the file system as bytes.
    const std::string first = Source("\xE9t\xE9.jpg", fixtures::Recipe(800, 600));
    // Five bytes that are not a JPEG make this file fail while the others are made.
    const std::string bad = SourceBytes("b.jpg", {'h', 'e', 'l', 'l', 'o'});
    const std::string last = Source("c.jpg", fixtures::Recipe(300, 400));
    // The longer side becomes 200: 800x600 gives 200x150 and 300x400 gives 150x200, as
    // ExpectedThumbnail builds them below.
    TypeSize("200");
    // The focus is set before the run so the end can check that it returns to the button.
    Form1->Button1->setFocus();
    const int beepsBefore = Beeps();

    std::vector<QImage> previews;
    std::vector<Dragged> dragsDuringRun;
    std::vector<bool> buttonEnabled;
    // Called after each file of the run. It records the preview, whether either size control is
    // usable, and whether a further drag, without a drop, is taken.
    const auto afterEachFile = [&] {
        previews.push_back(Preview() ? Preview()->Image() : QImage());
        buttonEnabled.push_back(Form1->Button1->isEnabled() || Form1->Edit1->isEnabled());
        const std::unique_ptr<QMimeData> more(FilesData({last}));
        dragsDuringRun.push_back(DragAndDrop(*more, false));
    };
    Dragged dragDuringMessage;
    int beepsAtMessage = -1;
    // Runs while the end message is up, so the beep count at that moment shows the beep came
    // before the message, and a drag under the message is tried.
    ExpectConfirmation([&] {
        beepsAtMessage = Beeps();
        const std::unique_ptr<QMimeData> more(FilesData({last}));
        dragDuringMessage = DragAndDrop(*more, false);
    });
    AfterEachFileOfNextRun([&](int) { afterEachFile(); });
    const std::unique_ptr<QMimeData> data(FilesData({first, bad, last}));
    const Dragged drag = DragAndDrop(*data);
    EXPECT_TRUE(drag.entered);
    EXPECT_TRUE(drag.dropped);
    WaitForTheRun();

    EXPECT_EQ(errors, std::vector<std::string>{}) << "no error box of its own for a file";
    // Files that were made are only counted, and each failed file gets one line with its reason.
    EXPECT_EQ(confirmations,
              std::vector<std::string>{"2 of 3 thumbnails made.\n\nNot made:\n" + bad + ": JPEG error #52."});
    EXPECT_EQ(captions, std::vector<std::string>{"Tolvaner"});
    EXPECT_EQ(beepsAtMessage, beepsBefore + 1) << "one beep, before the message";
    EXPECT_EQ(Beeps(), beepsBefore + 1);

    EXPECT_EQ(fixtures::DecodeJpeg(fixtures::ReadFileBytes(PathInDir("\xE9t\xE9_thumb.JPG"))).width, 200);
    EXPECT_EQ(fixtures::DecodeJpeg(fixtures::ReadFileBytes(PathInDir("c_thumb.JPG"))).height, 200);
    EXPECT_FALSE(Exists(PathInDir("b_thumb.JPG")));

    // Each file's preview in turn, then the last stays.
    ASSERT_EQ(previews.size(), 3u);
    const QImage firstThumbnail = ExpectedThumbnail(first, 200, 150);
    const QImage lastThumbnail = ExpectedThumbnail(last, 150, 200);
    EXPECT_EQ(previews[0].convertToFormat(QImage::Format_RGB32), firstThumbnail);
    EXPECT_TRUE(previews[1].isNull()) << "the failed file leaves the preview empty";
    EXPECT_EQ(previews[2].convertToFormat(QImage::Format_RGB32), lastThumbnail);
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(Preview()->Image().convertToFormat(QImage::Format_RGB32), lastThumbnail);
    EXPECT_EQ(QSize(Form1->Width(), Form1->Height()), QSize(230, 230));
    EXPECT_EQ(Form1->OpenDialog1->FileName(), last);

    // While it ran: the size controls out of use, drops refused; and refused under the end message.
    EXPECT_EQ(buttonEnabled, (std::vector<bool>{false, false, false}));
    for (const Dragged& d : dragsDuringRun)
        EXPECT_FALSE(d.entered);
    EXPECT_FALSE(dragDuringMessage.entered);
    EXPECT_TRUE(Form1->Button1->isEnabled());
    EXPECT_TRUE(Form1->Edit1->isEnabled());
    EXPECT_EQ(Form1->focusWidget(), Form1->Button1) << "the focus comes back";
}

TEST_F(HandedFiles, AFolderMeansThePhotographsDirectlyInsideIt)
{
    // A subfolder, an existing _thumb output and a text file sit beside two photographs, and only
    // the two photographs count.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("photos/inner")));
    const std::vector<std::uint8_t> photo = fixtures::MakeJpeg(fixtures::Recipe(400, 300));
    for (const char* name : {"photos/x.jpg", "photos/Y.JPEG", "photos/old_thumb.JPG", "photos/inner/w.jpg"})
        SourceBytes(name, photo);
    SourceBytes("photos/notes.txt", {'n', 'o'});
    TypeSize("100");
    ExpectConfirmation();
    const std::unique_ptr<QMimeData> data(FilesData({PathInDir("photos")}));
    EXPECT_TRUE(DragAndDrop(*data).dropped);
    WaitForTheRun();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(confirmations, std::vector<std::string>{"2 of 2 thumbnails made."});
    // QDir::Name sorts with case, so "Y.JPEG" comes before the lower-case names. The old _thumb
    // file gains no thumbnail of its own.
    EXPECT_EQ(QDir(QString::fromStdString(PathInDir("photos"))).entryList(QDir::Files, QDir::Name),
              (QStringList{"Y.JPEG", "Y_thumb.JPG", "notes.txt", "old_thumb.JPG", "x.jpg", "x_thumb.JPG"}));
    EXPECT_EQ(QDir(QString::fromStdString(PathInDir("photos/inner"))).entryList(QDir::Files), QStringList{"w.jpg"});
    // x.jpg comes after Y.JPEG in name order, so it is made last and becomes the dialog's file, as
    // the last file did in the several-file test.
    EXPECT_EQ(Form1->OpenDialog1->FileName(), PathInDir("photos/x.jpg")) << "the folder's files in name order";
}

// A line break or another control character in a failing name stays on that file's one line of the end message,
// escaped as ls shows it.
TEST_F(HandedFiles, ControlCharactersInAFailingNameAreShownEscapedInTheEndMessage)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("photos")));
    SourceBytes("photos/a.jpg", fixtures::MakeJpeg(fixtures::Recipe(400, 300)));
    // The name holds a line break, a tab and a backslash. The expected text shows them as \n, \t
    // and \\.
    SourceBytes("photos/b\nc\t\\.jpg", {'h', 'e', 'l', 'l', 'o'});
    TypeSize("100");
    ExpectConfirmation();
    const std::unique_ptr<QMimeData> data(FilesData({PathInDir("photos")}));
    EXPECT_TRUE(DragAndDrop(*data).dropped);
    WaitForTheRun();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(confirmations, std::vector<std::string>{"1 of 2 thumbnails made.\n\nNot made:\n" +
                                                      PathInDir("photos/b\\nc\\t\\\\.jpg") + ": JPEG error #52."});
}

TEST_F(HandedFiles, DragsWithoutOnlyLocalFilesAreRefusedAndDoNothing)
{
    const std::string photo = Source("photo.jpg", fixtures::Recipe(400, 300));
    struct Case {
        const char* label;
        std::function<void(QMimeData&)> fill;
        Qt::DropActions offered;
    };
    const Case cases[] = {
        {"a web address", [](QMimeData& d) { d.setUrls({QUrl("https://example.org/photo.jpg")}); },
         Qt::CopyAction | Qt::MoveAction},
        {"a local file and a web address",
         [&](QMimeData& d) {
             d.setUrls({FileUrl(photo), QUrl("https://example.org/photo.jpg")});
         },
         Qt::CopyAction},
        {"text naming a file", [&](QMimeData& d) { d.setText(QString::fromStdString(photo)); }, Qt::CopyAction},
        {"a file on another host", [](QMimeData& d) { d.setUrls({QUrl("file://elsewhere.example/photo.jpg")}); },
         Qt::CopyAction},
        {"a local file only offered as a move", [&](QMimeData& d) { d.setUrls({FileUrl(photo)}); }, Qt::MoveAction},
        {"no URL at all", [](QMimeData& d) { d.setUrls({}); }, Qt::CopyAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QMimeData data;
        c.fill(data);
        // The action each case offers is passed on, so the move-only case offers no copy.
        const Dragged drag = DragAndDrop(data, true, c.offered);
        EXPECT_FALSE(drag.entered) << "refused at the cursor";
        EXPECT_FALSE(drag.dropped);
        // A turn of the loop lets anything a refused drop might have queued start before the
        // checks.
        Turn();
        // Any run would have opened a window, which the fixture's answerer fails.
        EXPECT_EQ(Entries(), QStringList{"photo.jpg"});
        EXPECT_TRUE(Form1->Image3->Visible());
        EXPECT_EQ(QSize(Form1->ClientWidth(), Form1->ClientHeight()), QSize(222, 292));
    }
}

TEST_F(HandedFiles, EscStopsAfterTheFileInProgressAndKeepsEveryFinishedThumbnail)
{
    std::vector<std::string> sources;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"})
        sources.push_back(Source(name, fixtures::Recipe(640, 480)));
    TypeSize("64");
    // The key is pressed while the second file is being made: it waits in the event queue behind that file's
    // turn, as the window system's would.
    AfterEachFileOfNextRun([](int done) {
        // After the first file is done, a zero-time timer posts Esc, so the key arrives while the
        // second file is being made and is handled after that file ends.
        if (done == 1)
            QTimer::singleShot(0, [] {
                QCoreApplication::postEvent(Form1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            });
    });
    ExpectConfirmation();
    const std::unique_ptr<QMimeData> data(FilesData(sources));
    EXPECT_TRUE(DragAndDrop(*data).dropped);
    WaitForTheRun();

    EXPECT_EQ(confirmations, std::vector<std::string>{"Stopped after 2 of 5 photographs. 2 thumbnails made."});
    // The third file was never started, so no partial output of it remains.
    EXPECT_EQ(Entries(), (QStringList{"1.jpg", "1_thumb.JPG", "2.jpg", "2_thumb.JPG", "3.jpg", "4.jpg", "5.jpg"}))
        << "the finished thumbnails and nothing else: no temporary file";
    for (const char* name : {"1_thumb.JPG", "2_thumb.JPG"}) {
        const fixtures::Decoded thumbnail = fixtures::DecodeJpeg(fixtures::ReadFileBytes(PathInDir(name)));
        EXPECT_EQ(thumbnail.width, 64) << name;
        EXPECT_EQ(thumbnail.height, 48) << name;
    }
    EXPECT_TRUE(Form1->Button1->isEnabled());
}

TEST_F(HandedFiles, ARefusedSizeEndsASeveralFileRunBeforeAnyFileWithTheUsualError)
{
    const std::string a = Source("a.jpg", fixtures::Recipe(400, 300));
    const std::string b = Source("b.jpg", fixtures::Recipe(400, 300));
    // The trailing space makes the size text invalid, and the run must end on it before any file
    // is read.
    TypeSize("64 ");
    const int beepsBefore = Beeps();
    ExpectError();
    const std::unique_ptr<QMimeData> data(FilesData({a, b}));
    EXPECT_TRUE(DragAndDrop(*data).dropped);
    WaitForTheRun();

    EXPECT_EQ(errors, std::vector<std::string>{"'64 ' is not a valid integer value."});
    EXPECT_EQ(confirmations, std::vector<std::string>{});
    // A refused size gives no beep, unlike a run that makes thumbnails.
    EXPECT_EQ(Beeps(), beepsBefore);
    EXPECT_EQ(Entries(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(Form1->Image3->Visible()) << "as after the button";
    EXPECT_TRUE(Form1->Button1->isEnabled());
    EXPECT_TRUE(Form1->Edit1->isEnabled());
}

}  // namespace
