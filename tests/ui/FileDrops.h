#pragma once

#include <QMimeData>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

// Drags and drops from a file manager, sent to the main window as the window system delivers them.

// A file URL as a file manager writes it: every byte of the path that is not plain ASCII percent-encoded.
QUrl FileUrl(const std::string& path);

// The drag data of these files.
std::unique_ptr<QMimeData> FilesData(const std::vector<std::string>& paths);

struct Dragged {
    bool entered = false;                      // the drag cursor says yes
    Qt::DropAction action = Qt::IgnoreAction;  // what the window took it as
    bool dropped = false;                      // the drop was taken, as what the drag was
};

// A drag over Form1's splash picture and, when drop is set, a drop there. The source offers the given actions;
// Shift is held, which proposes a move, when it offers one.
Dragged DragAndDrop(const QMimeData& data, bool drop = true, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);
