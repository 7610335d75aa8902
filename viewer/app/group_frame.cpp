#include "viewer/app/group_frame.h"

#include <QPainter>

namespace irtouch {

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor inside = palette().color(QPalette::Window);
    painter.fillRect(rect(), inside);
    // The grey the style outlines the edits and buttons with on this background, so the frame
    // matches the controls it holds.
    painter.setPen(inside.darker(140));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace irtouch
