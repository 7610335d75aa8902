#include "viewer/app/status_line.h"

#include <algorithm>

namespace irtouch {

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Device paths and error messages are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void StatusLine::Place(const QRect& line) {
    m_line = line;
    Show(text());
}

void StatusLine::Show(const QString& text, const QString& reason) {
    setText(reason.isEmpty() ? text : text + '\n' + reason);
    setToolTip(reason.isEmpty() ? QString() : this->text());
    if (m_line.isEmpty()) return;
    const int rows = std::max(m_line.height(), heightForWidth(m_line.width()));
    setGeometry(m_line.x(), m_line.y(), m_line.width(), rows);
}

}  // namespace irtouch
