#include "updater/app/firmware_file_dialog.h"

#include <QDir>
#include <QFileDialog>

#include "composition/file_dialog_columns.h"

namespace irtouch {

std::unique_ptr<QFileDialog> MakeFirmwareFileDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, "Open");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be typed, existing or not: the load says what is wrong with it.
    dialog->setFileMode(QFileDialog::AnyFile);
    // The toolkit's own dialog matches name filters without regard to case; a desktop's native
    // one may not.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    dialog->setNameFilter(kFirmwareFilter);
    FitDetailColumns(*dialog);
    return dialog;
}

}  // namespace irtouch
