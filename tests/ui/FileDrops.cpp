/*
 * Builds file-URL drag data and plays a drag from another program against Form1's native window.
 * FileUrl percent-encodes one path, FilesData packs such URLs into MIME data, and DragAndDrop
 * sends enter, then move and drop, then leave when the drop is not taken. The caller keeps the
 * data alive for the whole call, since each event only points to it.
 */
#include "FileDrops.h"

#include <QApplication>
#include <QDropEvent>
#include <QWindow>

#include "ui/Unit1.h"

QUrl FileUrl(const std::string& path)
{
    // toPercentEncoding("/") keeps slashes and unreserved ASCII as they are and encodes every
    // other byte, so a path byte 0xE9 becomes "%E9" whether or not the path is UTF-8; fromEncoded
    // then keeps those exact bytes.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

std::unique_ptr<QMimeData> FilesData(const std::vector<std::string>& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << FileUrl(path);
    data->setUrls(urls);
    return data;
}

Dragged DragAndDrop(const QMimeData& data, bool drop, Qt::DropActions offered)
{
    // The window finds the widget under the cursor that takes drops, as for a drag from another program.
    QWindow* window = Form1->windowHandle();
    const QPoint at(60, 120);
    // Shift held proposes a move where the source offers one.
    const Qt::KeyboardModifiers held = offered & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    Dragged result;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, held);
    QApplication::sendEvent(window, &enter);
    result.entered = enter.isAccepted();
    result.action = enter.dropAction();
    if (!drop)
        return result;
    QDragMoveEvent move(at + QPoint(5, 5), offered, &data, Qt::LeftButton, held);
    QApplication::sendEvent(window, &move);
    QDropEvent dropped(QPointF(at + QPoint(5, 5)), offered, &data, Qt::LeftButton, held);
    QApplication::sendEvent(window, &dropped);
    // Counts only a drop taken with the action the enter chose: entered as a copy but dropped as a
    // move gives false.
    result.dropped = dropped.isAccepted() && dropped.dropAction() == result.action;
    // A refused or changed drop still ends with a leave, so the window is not left in the middle
    // of a drag.
    if (!result.dropped) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
    }
    return result;
}
