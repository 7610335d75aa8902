#include "updater/app/path_box.h"

#include <QKeyEvent>

namespace irtouch {

PathBox::PathBox(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(false); }

void PathBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // One line is all the box shows; a line break has nowhere to go.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace irtouch
