#include "viewer/app/signal_view.h"

#include <QPainter>

#include "viewer/display/frame_presenter.h"

namespace irtouch {

SignalView::SignalView(FramePresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SignalView::ShowLatest() {
    if (!m_presenter.TakeLatest()) return;
    m_showFrame = true;
    update();
}

void SignalView::Whiten() {
    m_showFrame = false;
    update();
}

void SignalView::paintEvent(QPaintEvent*) {
    if (!m_showFrame || m_presenter.Front().isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_presenter.Front());
}

}  // namespace irtouch
