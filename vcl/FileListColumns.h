#pragma once

class QFileDialog;

// Qt's own file dialog sizes its detail view's Size, Type and Date columns for English texts of its own choosing,
// so that a photograph's "339.20 KiB", "JPEG image" or a long date is cut short. This widens the columns to the
// widest texts of those kinds that the user's locale writes, and the dialog, once laid out, so that the columns
// fit beside the places list without scrolling, as far as the given width allows.
void FitFileListColumns(QFileDialog& dialog, int widest);
