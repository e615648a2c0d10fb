#include <QByteArray>
#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/DisplayFailure.h"

#include "base/FloatMode.h"
#include "engine/JpegSupport.h"
#include "graphics/ScreenDepth.h"
#include "ui/Unit1.h"
#include "vcl/GuardedApplication.h"
#include "vcl/TApplication.h"

int main(int argc, char** argv)
{
    SetStartupFloatMode();
    // Past a file-size limit (ulimit -f) a write fails with EFBIG, which the window reports, instead of ending
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The window is laid out in device pixels and scales itself to the screen's density; Qt's own scaling
    // would scale it a second time.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const std::string information = InformationAskedFor(argc, argv);
    if (!information.empty()) {
        std::fputs(information.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::unique_ptr<DisplayFailure> connecting = std::make_unique<DisplayFailure>();
    GuardedApplication qtApplication(argc, argv);
    connecting.reset();
    const TCommandLine commandLine = ReadCommandLine(argc, argv);
    if (!commandLine.refused.empty()) {
        std::fprintf(stderr, "tolvaner: unknown option '%s'\nUsage: tolvaner [--] [PHOTOGRAPH]...\n",
                     commandLine.refused.c_str());
        return 2;
    }
    const TJpegSupport jpegSupport(JpegPixelFormatForDepth(ScreenColorDepth()));

    int exitCode = 0;
    try {
        Application->Initialize();
        Application->SetTitle("Tolvaner");
        // The installed desktop entry is named after this id; Wayland compositors find the task-bar name and icon
        // through it.
        QGuiApplication::setDesktopFileName(QStringLiteral(TOLVANER_APP_ID));
        Application->CreateForm(Form1, "TFORM1");
        // Photographs named at start are handed over as a drop would be: once the window shows and the loop runs.
        if (!commandLine.files.empty())
            QTimer::singleShot(
                0, [files = commandLine.files] { Application->Dispatch([&] { Form1->OpenFiles(files); }); });
        Application->Run();
    } catch (...) {
        // Nothing can run without the window; say why instead of vanishing.
        Application->HandleException(std::current_exception());
        Application->DestroyForms();
        exitCode = 1;
    }
    return exitCode;
}
