/*
 * Shows a procedure's message as a modal Qt box: the text becomes QString on the calling thread,
 * then the runner has the box shown on the window's thread and holds the caller until it is
 * closed.
 */
#include "updater/app/message_boxes.h"

#include <QMessageBox>

#include "updater/app/procedure_runner.h"

namespace irtouch {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString FromUtf8(std::string_view text) {
    // A string_view need not end in a null, so the length goes with the pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void QtUpdaterMessageBoxes::Show(QWidget* owner, const QString& text, const QString& caption,
                                 MessageIcon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    // Plain text always: a file name or a system error may contain anything.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void WindowMessages::Show(std::string_view text, std::string_view caption, MessageIcon icon) {
    const QString boxText = FromUtf8(text);
    const QString boxCaption = FromUtf8(caption);
    // Capturing by reference works because Call returns only after the lambda has run.
    m_runner.Call([&] { m_boxes.Show(m_owner, boxText, boxCaption, icon); });
}

}  // namespace irtouch
