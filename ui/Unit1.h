#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "engine/TJPEGImage.h"
#include "thumbnail/ThumbnailSettings.h"
#include "vcl/TForm.h"

class SeveralFilesRun;
class TButton;
class TEdit;
class TImage;
class TOpenDialog;

// The main window. Its components are created and bound by name from its description TFORM1.
class TForm1 : public TForm {
public:
    TButton* Button1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TEdit* Edit1 = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;

    TForm1();

    void Button1Click(TObject* Sender);

    // Photographs handed to the window, dropped on it or named when the program starts. One file is made by the
    // thumbnail command as if chosen in the dialog; a folder (its photographs) or several files make a
    // several-file run. Ignored while a run or a modal window is up.
    void OpenFiles(const std::vector<std::string>& paths);
    // The thumbnail command on a handed file instead of the dialog's choice; it throws what the button's run
    // would show.
    void OpenFile(const std::string& path);
    // The first steps of every run: the preview cleared, the splash picture hidden, the size read from the box
    // (raises EConvertError for a text the number rule refuses) and the window sized for it.
    ThumbnailSettings StartRun();
    // One file of a several-file run with the run's settings: the button's run without the size being read
    // again and without the beep and the message, which come once at the run's end.
    void MakeOneOfSeveral(const std::string& path, const ThumbnailSettings& settings);
    // True while a several-file run goes on.
    bool Running() const;

    void BindComponent(const std::string& name, TObject* component) override;
    TNotifyEvent FindMethod(const std::string& name) override;
    void Loaded() override;

private:
    void SizeWindowFor(const ThumbnailSettings& settings);
    // The steps after the choice of path, shared by every run: load, draw the thumbnail, show it in the preview,
    // save it; then `then`, while the picture and the thumbnail still live.
    void MakeThumbnail(const std::string& path, const ThumbnailSettings& settings, void (*then)());
    static void Confirm();

    // How pictures decode here, fixed for the window's life by the display it starts on.
    const TJPEGPixelFormat pixelFormat_;
    QPointer<SeveralFilesRun> run_;
};

extern TForm1* Form1;
