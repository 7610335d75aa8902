#pragma once
// The file dialog of Browse: opens one firmware file. Its filter names the two extensions as the
// updater has always written them ("*.Rom", "*.TPRom") and shows the same names in any letter
// case, as the name test of a dropped file accepts them: Linux file systems tell "a.rom" from
// "a.ROM", the updater does not.

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace irtouch {

inline constexpr const char* kFirmwareFilter = "Valid ROM File (*.Rom *.TPRom)";

// A dialog ready to exec(), owned by the caller.
std::unique_ptr<QFileDialog> MakeFirmwareFileDialog(QWidget* parent);

}  // namespace irtouch
