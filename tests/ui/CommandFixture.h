#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ModalAnswerer.h"
#include "engine/JpegSupport.h"

class TBitmap;

// The real main window, built from its description and shown headless, with the modal windows of a run
// answered from a timer. Each test queues the answers a run needs, then clicks the button.
class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a generated JPEG (or any bytes) into the test's directory and returns its full path.
    std::string Source(const std::string& name, const fixtures::JpegRecipe& recipe);
    std::string SourceBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::string PathInDir(const std::string& name) const;

    // Replaces the size box's text by typing, as a user would.
    void TypeSize(const std::string& text);
    void ClickButton();

    // Queued answers, in the order the run meets them.
    void ChooseFile(const std::string& path);  // types the path into the dialog's name box and presses Enter
    void CancelDialog();
    void ExpectError();  // the error box: its text lands in errors
    // The confirmation dialog: its text lands in confirmations; whileShown runs before it is answered.
    void ExpectConfirmation(std::function<void()> whileShown = {});

    // What the dialogs showed.
    std::vector<std::string> errors;
    std::vector<std::string> confirmations;
    std::vector<std::string> nameBoxAtOpen;  // the open dialog's name box as it opened, one per run
    std::vector<std::string> captions;       // of the error boxes and confirmations
    int dialogsOpened = 0;

    // The preview's bitmap, or null when the preview holds no picture.
    const TBitmap* Preview() const;

    // How many beeps the test has heard so far.
    static int Beeps();

    // afterEachFile runs when each file of the next several-file run is done (SeveralFilesRun::FileDone), with
    // the number of files done so far, before the next file is queued.
    void AfterEachFileOfNextRun(std::function<void(int done)> afterEachFile);

    QTemporaryDir dir;
    // The JPEG picture kind registered for the window, as the program does while it runs.
    std::optional<TJpegSupport> jpegSupport;
    ModalAnswerer answers;

private:
    std::unique_ptr<QObject> runWatcher_;
};
