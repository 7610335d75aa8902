#pragma once
// The path box (control 1002): a one-line view of the firmware path that the user may edit. It
// keeps the Return key for itself, as an edit that accepts Return does, so Return there never
// presses a button or ends the window; and it takes no dropped files, which go to the window.
//
// `textEdited` reports only what the user typed, pasted or cut: text that the program puts in
// with setText does not, which is the edit rule the ready flag relies on.

#include <QLineEdit>

namespace irtouch {

class PathBox final : public QLineEdit {
public:
    explicit PathBox(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace irtouch
