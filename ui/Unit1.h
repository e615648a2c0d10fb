#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "imaging/TJPEGImage.h"
#include "vcl/TForm.h"

class SeveralFilesRun;
class TButton;
class TEdit;
class TImage;
class TOpenDialog;

// A file the thumbnail command takes instead of asking the dialog.
struct THandedFile {
    std::string path;
    // One file of a several-file run, which beeps and reports once at its end instead of after each file.
    bool oneOfSeveral = false;
    // Set when the command has come as far as taking the file; a failure before that is not the file's.
    bool taken = false;
};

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
    // The thumbnail command on a handed file; it throws what the button's run would show.
    void RunOnHandedFile(THandedFile& file);
    // True while a several-file run goes on.
    bool Running() const;

    void BindComponent(const std::string& name, TObject* component) override;
    TNotifyEvent FindMethod(const std::string& name) override;
    void Loaded() override;

private:
    bool ChooseFile();
    bool OneOfSeveral() const;

    // How pictures decode here, fixed for the window's life by the display it starts on.
    const TJPEGPixelFormat pixelFormat_;
    THandedFile* handed_ = nullptr;
    QPointer<SeveralFilesRun> run_;
};

extern TForm1* Form1;
