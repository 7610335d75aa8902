#pragma once
// The window's status line. The status text stands alone on its first row; a reason, when there
// is one, starts on the row below and wraps at the line's width, and the line grows downwards
// from the place the layout gives it until every row shows. The whole text is also the line's
// tooltip, so it stays within reach where the window is too short to show it.

#include <QLabel>

namespace irtouch {

class StatusLine final : public QLabel {
public:
    StatusLine(const QString& text, QWidget* parent);

    // The line's place in the layout; it is never shorter than this.
    void Place(const QRect& line);
    void Show(const QString& text, const QString& reason = {});

private:
    QRect m_line;
};

}  // namespace irtouch
