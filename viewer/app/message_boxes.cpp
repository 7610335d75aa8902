/*
 * Builds each box on the stack and runs it in a nested event loop.
 */
#include "viewer/app/message_boxes.h"

#include <QMessageBox>

namespace irtouch {

void QtMessageBoxes::Show(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace irtouch
