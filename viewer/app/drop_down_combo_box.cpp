#include "viewer/app/drop_down_combo_box.h"

#include <QLineEdit>

namespace irtouch {

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box completes typed text from its items by default: "5" became "50%",
    // and the completed text was then read as that item.
    setCompleter(nullptr);
    QLineEdit* edit = lineEdit();
    // When the edit is finished (Enter, or the focus leaves), the combo box would select the item
    // whose text the edit holds and report it as picked. Typing is no pick here, so that link
    // from the edit is cut; its other links (the edit's text reported as the box's) stay.
    disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
    connect(edit, &QLineEdit::textEdited, this,
            [this](const QString& typed) { DropSelection(typed); });
}

void DropDownComboBox::DropSelection(const QString& typed) {
    // While the user types, the combo box would keep the item picked last as its current one.
    // Clearing the selection also clears the edit, so the typed text and the cursor are put back.
    if (currentIndex() == -1) return;
    QLineEdit* edit = lineEdit();
    const int cursor = edit->cursorPosition();
    setCurrentIndex(-1);
    edit->setText(typed);
    edit->setCursorPosition(cursor);
}

}  // namespace irtouch
