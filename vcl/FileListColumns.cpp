#include "vcl/FileListColumns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace {

enum Column { kName, kSize, kType, kDate, kColumns };

QTreeView* DetailView(const QFileDialog& dialog)
{
    return dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
}

// The widest texts each column shows for photographs and the files beside them, written as the file list
// writes them.
QStringList Samples(Column column)
{
    const QLocale locale = QLocale::system();
    QStringList samples;
    switch (column) {
    case kSize:
        for (const qint64 bytes : {1024LL * 1024 - 1, 1024LL * 1024 * 1024 - 1, 999LL * 1024 * 1024 * 1024})
            samples << locale.formattedDataSize(bytes);
        break;
    case kType:
        for (const char* type : {"image/jpeg", "inode/directory", "text/plain", "application/octet-stream"})
            samples << QMimeDatabase().mimeTypeForName(QString::fromLatin1(type)).comment();
        break;
    case kDate:
        // Month and day names differ in width: every month, on a two-digit day, late in the evening.
        for (int month = 1; month <= 12; ++month)
            samples << locale.toString(QDateTime(QDate(2024, month, 28), QTime(22, 58, 58)), QLocale::ShortFormat);
        break;
    default:
        break;
    }
    return samples;
}

}  // namespace

void FitFileListColumns(QFileDialog& dialog, int widest)
{
    QTreeView* view = DetailView(dialog);
    if (!view)
        return;
    QHeaderView* header = view->header();
    if (header->count() < kColumns)
        return;
    // An item view draws a cell's text between focus-frame margins on either side; the header's own caption and
    // sort mark have to fit as well.
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    int columns = header->sectionSize(kName);
    for (const Column column : {kSize, kType, kDate}) {
        int needed = std::max(header->sectionSize(column), header->sectionSizeHint(column));
        for (const QString& sample : Samples(column))
            needed = std::max(needed, view->fontMetrics().horizontalAdvance(sample) + cellMargin);
        header->resizeSection(column, needed);
        columns += needed;
    }
    const int missing = columns - view->viewport()->width();
    if (missing > 0)
        dialog.resize(std::max(dialog.width(), std::min(dialog.width() + missing, widest)), dialog.height());
}
