/*
 * Implements a fixed-size top-level window whose size can be asked for as an outer size, frame
 * included, or as a client size. An outer request is stored and turned into a fixed client size by
 * subtracting the current frame. Later paints, moves and shows re-fit it whenever the frame has
 * changed since then. Tab focus cycles through a list kept sorted by order. Dropped local files
 * reach the handler on a later turn of the loop.
 */
#include "vcl/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>

#include "vcl/Accessibility.h"
#include "vcl/DroppedFiles.h"
#include "vcl/TApplication.h"

namespace {

// Qt unmaps a top-level window of zero width or height, so the client keeps at least one pixel; a window
// larger than the whole desktop is held at the desktop's size, as window systems bound a window's tracking.
int ClampedClient(long long outer, int frame, int largest)
{
    // Example: outer 400 with a 16-pixel frame gives 384. Outer 10 with the same frame gives -6,
    // which is held at 1.
    const long long client = outer - frame;
    return static_cast<int>(std::clamp<long long>(client, 1, std::max(largest, 1)));
}

}  // namespace

// The factory may return null. The form then keeps its default style and AdoptControl does
// nothing.
TForm::TForm() : style_(QStyleFactory::create(QStringLiteral("Windows")))
{
    InstallAccessibility();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (style_) {
        // Parented to the form, the style object is deleted with it.
        style_->setParent(this);
        setStyle(style_);
    }
    setAutoFillBackground(true);
    // Fixing the size at the current one keeps the user from resizing the window.
    setFixedSize(width(), height());
}

TForm::~TForm() = default;

void TForm::SetWidth(int width)
{
    outerWidth_ = width;
    ApplyOuterSize();
}

void TForm::SetHeight(int height)
{
    outerHeight_ = height;
    ApplyOuterSize();
}

void TForm::ApplyOuterSize()
{
    const QSize frame = FrameSize();
    const QRect desktop = screen() ? screen()->virtualGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // event() compares the frame against this one to decide whether a re-fit is due.
    fittedFrame_ = frame;
    // A dimension with no outer request keeps its current client size.
    setFixedSize(outerWidth_ ? ClampedClient(*outerWidth_, frame.width(), desktop.width()) : ClientWidth(),
                 outerHeight_ ? ClampedClient(*outerHeight_, frame.height(), desktop.height()) : ClientHeight());
}

void TForm::SetClientWidth(int width)
{
    // Setting a client size drops the outer request, so frame changes no longer re-fit this
    // dimension.
    outerWidth_.reset();
    setFixedSize(std::clamp(width, 1, QWIDGETSIZE_MAX), ClientHeight());
}

void TForm::SetClientHeight(int height)
{
    outerHeight_.reset();
    setFixedSize(ClientWidth(), std::clamp(height, 1, QWIDGETSIZE_MAX));
}

QColor TForm::Color() const
{
    return palette().color(QPalette::Window);
}

void TForm::SetColor(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

void TForm::Repaint()
{
    repaint();
}

void TForm::AdoptControl(QWidget* control)
{
    if (style_)
        control->setStyle(style_);
}

void TForm::SetTabOrder(QWidget* control, int order)
{
    // The stable sort keeps controls that share an order value in the order they were added. A
    // QPointer entry turns null when its control is deleted.
    tabOrder_.emplace_back(order, control);
    std::stable_sort(tabOrder_.begin(), tabOrder_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// By default nothing is bound and no handler is found.
void TForm::BindComponent(const std::string&, TObject*) {}

TNotifyEvent TForm::FindMethod(const std::string&)
{
    return {};
}

void TForm::Loaded() {}

void TForm::SetOnDropFiles(TDropFilesEvent onDropFiles, std::function<bool()> canDropFiles)
{
    onDropFiles_ = std::move(onDropFiles);
    canDropFiles_ = std::move(canDropFiles);
    // Drops are accepted only while a handler is set.
    setAcceptDrops(static_cast<bool>(onDropFiles_));
}

bool TForm::TakeDrag(QDropEvent* event)
{
    // Only ever a copy: a source that is told its files were moved deletes them.
    const bool take = onDropFiles_ && !QApplication::activeModalWidget() && (!canDropFiles_ || canDropFiles_()) &&
                      (event->possibleActions() & Qt::CopyAction) && LocalPathsOf(event->mimeData());
    if (!take) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TForm::dragEnterEvent(QDragEnterEvent* event)
{
    TakeDrag(event);
}

void TForm::dragMoveEvent(QDragMoveEvent* event)
{
    TakeDrag(event);
}

void TForm::dropEvent(QDropEvent* event)
{
    if (!TakeDrag(event))
        return;
    // The paths are copied into the deferred call. Qt drops that call if the form is destroyed
    // first.
    const std::vector<std::string> paths = *LocalPathsOf(event->mimeData());
    QTimer::singleShot(0, this, [this, paths] {
        // The handler is checked again because it may have been cleared before the call runs.
        if (onDropFiles_)
            Application->Dispatch([&] { onDropFiles_(paths); });
    });
}

std::vector<QWidget*> TForm::TabStops() const
{
    std::vector<QWidget*> stops;
    for (const auto& entry : tabOrder_) {
        QWidget* control = entry.second;
        // Null, hidden, disabled and non-tab-focus controls are not tab stops.
        if (control && control->isVisibleTo(this) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
            stops.push_back(control);
    }
    return stops;
}

void TForm::FocusFirstControl()
{
    const std::vector<QWidget*> stops = TabStops();
    if (!stops.empty())
        stops.front()->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> stops = TabStops();
    // With no tab stops, Tab moves nothing and Qt is told so.
    if (stops.empty())
        return false;
    const auto count = static_cast<long>(stops.size());
    const long at = std::find(stops.begin(), stops.end(), focusWidget()) - stops.begin();
    long target;
    // The focused widget is not among the stops, so Tab goes to the first stop and Shift+Tab to
    // the last.
    if (at == count)
        target = next ? 0 : count - 1;
    else
        target = ((next ? at + 1 : at - 1) % count + count) % count;
    stops[static_cast<std::size_t>(target)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Qt learns the frame when the framed window is first exposed, so its first paint is the first moment the
    // frame is known; a frame that changes later moves or repaints the window too. The size is fitted on the next
    // turn of the event loop, not in the middle of a paint.
    const QEvent::Type type = event->type();
    if ((outerWidth_ || outerHeight_) && !refitting_ &&
        (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Show) && FrameSize() != fittedFrame_) {
        // This flag keeps at most one re-fit pending.
        refitting_ = true;
        QTimer::singleShot(0, this, [this] {
            refitting_ = false;
            // The request is checked again because a client size may have been set before the
            // deferred call runs.
            if (outerWidth_ || outerHeight_)
                ApplyOuterSize();
        });
    }
    // On activation with nothing focused, the first tab stop takes the focus.
    if (event->type() == QEvent::WindowActivate && !focusWidget())
        FocusFirstControl();
    return handled;
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing any other form only hides it; closing the main form ends the loop.
    if (Application->MainForm() == this)
        Application->Terminate();
}
