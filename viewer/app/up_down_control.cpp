/*
 * Turns clicks on two child buttons into DeltaPos signals and stacks the buttons to fill the
 * widget.
 */
#include "viewer/app/up_down_control.h"

#include <QToolButton>

namespace irtouch {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    // Holding the button down repeats the click, and with it the delta.
    up->setAutoRepeat(true);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    connect(up, &QToolButton::clicked, this, [this] { emit DeltaPos(-1); });
    connect(down, &QToolButton::clicked, this, [this] { emit DeltaPos(+1); });
    m_up = up;
    m_down = down;
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // Takes the odd pixel: a height of 25 splits into 12 and 13.
    m_down->setGeometry(0, half, width(), height() - half);
}

}  // namespace irtouch
