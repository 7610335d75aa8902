#pragma once
// A drop-down combo box: an edit the user may type into above a list to pick from. Only a pick
// selects an item (from the list, with the arrow keys or the mouse wheel). Typed text is never
// completed and selects nothing, even when it reads like one of the items, so whoever reads the
// box while it holds typed text sees no selection (index -1) beside that text.

#include <QComboBox>

namespace irtouch {

class DropDownComboBox final : public QComboBox {
public:
    explicit DropDownComboBox(QWidget* parent);

private:
    void DropSelection(const QString& typed);
};

}  // namespace irtouch
