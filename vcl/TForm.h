#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "vcl/TObject.h"

class QDropEvent;
class QStyle;

// Paths handed over by a drop, in the file system's own bytes.
using TDropFilesEvent = std::function<void(const std::vector<std::string>& paths)>;

// A top-level window built from a stored description. Its outer size and position are those of the whole
// window, frame and caption included; the user cannot resize it, but the program can. It has only a close
// box, draws its controls in the classic Windows look, and never scrolls: anything beyond the client area is
// cut off.
class TForm : public QWidget {
public:
    TForm();
    ~TForm() override;

    std::string Caption() const { return windowTitle().toStdString(); }
    void SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

    int Left() const { return frameGeometry().x(); }
    int Top() const { return frameGeometry().y(); }
    void SetLeft(int left) { move(left, Top()); }
    void SetTop(int top) { move(Left(), top); }

    // The outer size. Values the window system cannot take are held within what it can: at least one client
    // pixel, at most the virtual desktop. The outer size set stays in force until a client size is set: a window
    // manager that frames the window only after it was set (a run started before the window first showed), or
    // that changes its frame later, takes its frame out of the client area, not out of the screen.
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    void SetWidth(int width);
    void SetHeight(int height);

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    QColor Color() const;
    void SetColor(const QColor& colour);

    // Paints the whole window now, before returning.
    void Repaint();

    // Gives a control of this form the form's look (the form's own classic style object).
    void AdoptControl(QWidget* control);

    // Tab and Shift+Tab (and the arrow keys on a button) cycle through the controls in this order.
    void SetTabOrder(QWidget* control, int order);

    // The description binds its components to the fields of the same name, and events to the handlers of the
    // given name. A form class overrides these with its own table; names it does not know are left unbound.
    virtual void BindComponent(const std::string& name, TObject* component);
    virtual TNotifyEvent FindMethod(const std::string& name);
    // Runs once the whole description has been read and every component bound.
    virtual void Loaded();

    // Files and folders dropped from a file manager. Once a handler is set, the form takes a drag whose every
    // URL names a local file or folder, as a copy, while no modal window is up and canDropFiles (when given)
    // agrees; any other drag is refused at the cursor. The handler runs on a later turn of the event loop, so
    // that the drag's source is released first, and what it throws goes to the exception display.
    void SetOnDropFiles(TDropFilesEvent onDropFiles, std::function<bool()> canDropFiles = {});

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    template <class T>
    static void BindField(T*& field, TObject* component)
    {
        field = dynamic_cast<T*>(component);
        if (!field)
            throw Exception("Component " + component->objectName().toStdString() + " is not of its field's class");
    }

private:
    QSize FrameSize() const { return frameGeometry().size() - size(); }
    void ApplyOuterSize();

    std::vector<QWidget*> TabStops() const;
    void FocusFirstControl();
    bool TakeDrag(QDropEvent* event);

    QStyle* style_;
    // The outer size asked for, none where a client size was asked for instead, and the frame it was fitted to.
    std::optional<int> outerWidth_;
    std::optional<int> outerHeight_;
    QSize fittedFrame_;
    bool refitting_ = false;
    std::vector<std::pair<int, QPointer<QWidget>>> tabOrder_;
    TDropFilesEvent onDropFiles_;
    std::function<bool()> canDropFiles_;
};
