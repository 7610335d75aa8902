#pragma once
// The instructions dialog (template 100): how a technician updates a touchscreen, in one
// read-only text. It opens from the brand icon and from the window's context menu, a new one
// each time, and its OK button closes it.

#include <QDialog>

class QTextEdit;

namespace irtouch {

inline constexpr const char* kInstructionsCaption = "Instructions";

inline constexpr const char* kInstructionsText =
    "Prepare\n\n\t1. Connect Touchscreen to PC.\n\t2. Run Wendle Panel.exe.\n"
    "\t3. Click \"Update\" button on left bottom of UI, will run Kestrune toolkit.\n\n\n"
    "Firmware Update\n\n"
    "\t1. Click \"browse\" button of Kestrune toolkit, add correct \".rom\" file.\n"
    "\t2. Click \"Connect\" button of Kestrune toolkit, touchscreen will run DFU mode.\n"
    "\t3. Please click \"Download\" button when it be actived, will start download process.\n"
    "\t4. Please click \"Default\" button, when you finish update firmware.\n\n\n"
    "Note: any exception occur when you update firmware, please repeat 2~4 steps.";

inline constexpr int kInstructionsEditId = 1012;

// The viewer has a dialog of the same name; the updater's lives in a namespace of its own.
namespace updater {

class CAboutDlg final : public QDialog {
public:
    CAboutDlg(QWidget* parent, int dpiY);

    QTextEdit* Edit() const { return m_edit; }

private:
    QTextEdit* m_edit = nullptr;
};

}  // namespace updater
}  // namespace irtouch
