#pragma once
// The toolkit's own file dialog sizes its detail columns from sample texts in the dialog's font,
// which the view's font and cell margins outgrow: a size shows as "90....KiB" and a date loses
// its middle. Both programs' file dialogs go through this.

class QFileDialog;

namespace irtouch {

// Widens the size, type and date columns of the dialog's detail view to what they show whenever
// a folder has been read; the name column gives up the width the others take, down to a floor.
// A native dialog has no such view and is left alone.
void FitDetailColumns(QFileDialog& dialog);

}  // namespace irtouch
