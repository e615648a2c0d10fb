#include "ui/Unit1.h"

#include <QApplication>
#include <cstdint>

#include "base/StrToInt.h"
#include "engine/JpegSupport.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "files/ThumbnailName.h"
#include "graphics/ScreenDepth.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "ui/SeveralFilesRun.h"
#include "vcl/Beep.h"
#include "vcl/MessageDialog.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TOpenDialog.h"

namespace {

// The window's outer side for target size n: n + 30 as a 32-bit sum that wraps instead of overflowing.
int WindowSide(int n)
{
    return static_cast<int>(static_cast<std::uint32_t>(n) + 30u);
}

}  // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1() : pixelFormat_(JpegPixelFormatForDepth(ScreenColorDepth())) {}

void TForm1::BindComponent(const std::string& name, TObject* component)
{
    if (name == "Button1")
        BindField(Button1, component);
    else if (name == "OpenDialog1")
        BindField(OpenDialog1, component);
    else if (name == "Edit1")
        BindField(Edit1, component);
    else if (name == "Image1")
        BindField(Image1, component);
    else if (name == "Image2")
        BindField(Image2, component);
    else if (name == "Image3")
        BindField(Image3, component);
}

TNotifyEvent TForm1::FindMethod(const std::string& name)
{
    if (name == "Button1Click")
        return [this](TObject* Sender) { Button1Click(Sender); };
    return {};
}

// The thumbnail command. Failures are exceptions that end the run where they arise; the application shows them.
void TForm1::Button1Click([[maybe_unused]] TObject* Sender)
{
    const ThumbnailSettings settings = StartRun();
    if (!OpenDialog1->Execute())
        return;
    MakeThumbnail(OpenDialog1->FileName(), settings, Confirm);
}

ThumbnailSettings TForm1::StartRun()
{
    Image1->Picture().Assign(Image2->Picture());
    Image3->SetVisible(false);
    const ThumbnailSettings settings{StrToInt(Edit1->Text()), pixelFormat_};
    SizeWindowFor(settings);
    return settings;
}

void TForm1::SizeWindowFor(const ThumbnailSettings& settings)
{
    Form1->SetWidth(WindowSide(settings.size));
    Form1->SetHeight(WindowSide(settings.size));
    Form1->Repaint();
}

// The engine's one step makes the thumbnail file, its memory reserved whole as for every front end; the preview is
// drawn from the finished thumbnail before it is saved.
void TForm1::MakeThumbnail(const std::string& path, const ThumbnailSettings& settings, void (*then)())
{
    MakeThumbnailFile(path, ThumbnailPath(path), settings, [this](TBitmap& thumbnail) {
        Image1->SetWidth(thumbnail.Width());
        Image1->SetHeight(thumbnail.Height());
        Image1->Canvas().Draw(0, 0, thumbnail);
    });
    then();
}

void TForm1::Confirm()
{
    MessageBeep(0);
    ShowMessage(
        "The image has been resized and saved in the same directory as the original. "
        "The filename will have _thumb appended to the original filename.");
}

void TForm1::OpenFile(const std::string& path)
{
    const ThumbnailSettings settings = StartRun();
    // The handed file becomes the dialog's choice, as a confirmed choice would.
    OpenDialog1->SetFileName(path);
    MakeThumbnail(path, settings, Confirm);
}

void TForm1::MakeOneOfSeveral(const std::string& path, const ThumbnailSettings& settings)
{
    Image1->Picture().Assign(Image2->Picture());
    SizeWindowFor(settings);
    OpenDialog1->SetFileName(path);
    // The run beeps and reports once, at its end.
    MakeThumbnail(path, settings, [] {});
}

bool TForm1::Running() const
{
    return run_ && run_->Running();
}

void TForm1::OpenFiles(const std::vector<std::string>& paths)
{
    if (paths.empty() || Running() || QApplication::activeModalWidget())
        return;
    if (!SeveralFilesRun::Takes(paths)) {
        OpenFile(paths.front());
        return;
    }
    run_ = new SeveralFilesRun(*this, paths, StartRun());
    run_->Start();
}

void TForm1::Loaded()
{
    // What a screen reader says of the controls; the window and the button are named by their captions.
    Edit1->setAccessibleName(QStringLiteral("Longer side in pixels"));
    Image1->setAccessibleName(QStringLiteral("Thumbnail preview"));
    Image3->setAccessibleName(QStringLiteral("Tolvaner"));
    SetOnDropFiles([this](const std::vector<std::string>& paths) { OpenFiles(paths); }, [this] { return !Running(); });
}
