#include "viewer/app/signal_view.h"

#include <cmath>

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "viewer/display/frame_presenter.h"

namespace irtouch {

namespace {

constexpr std::size_t kMostRectangles = 16;

// The pixels the renderer writes (0xFFRRGGBB) read the same in these formats, so a picture can
// be handed to the painter in the one its target uses, and painting it is a plain copy.
bool SameOpaquePixels(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The logical rectangle that covers a box of device pixels.
QRect LogicalCover(const DamageBox& box, double scale) {
    const int x0 = static_cast<int>(std::floor(box.x0 / scale));
    const int y0 = static_cast<int>(std::floor(box.y0 / scale));
    const int x1 = static_cast<int>(std::ceil(box.x1 / scale));
    const int y1 = static_cast<int>(std::ceil(box.y1 / scale));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

SignalView::SignalView(FramePresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SignalView::SetShowFrame(bool show) {
    m_showFrame = show;
    // Opaque only while a picture covers it; otherwise the window beneath shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, show);
    setAttribute(Qt::WA_NoSystemBackground, show);
}

void SignalView::ShowLatest() {
    if (!m_presenter.TakeLatest(&m_damage)) return;
    if (!m_showFrame || m_damage.All()) {
        SetShowFrame(true);
        update();
        return;
    }
    // Every rectangle costs the toolkit something of its own beyond its pixels, and it cuts
    // overlapping ones into many more; past a dozen or so, joining the cheapest neighbours
    // costs less.
    m_damage.LimitTo(kMostRectangles);
    const double scale = m_presenter.Front().devicePixelRatio();
    for (const DamageBox& box : m_damage) update(LogicalCover(box, scale));
}

void SignalView::Whiten() {
    SetShowFrame(false);
    update();
}

void SignalView::paintEvent(QPaintEvent* event) {
    if (!m_showFrame) return;
    const QImage& front = m_presenter.Front();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Where the picture does not reach (a window grown since it was drawn) is white, as the
    // picture's own background.
    const QRect pictureRect(QPoint(0, 0), front.deviceIndependentSize().toSize());
    if (!pictureRect.contains(event->region().boundingRect())) {
        for (const QRect& r : event->region() - pictureRect) painter.fillRect(r, Qt::white);
    }
    if (front.isNull()) return;

    // The picture as the target's format sees the same pixels, over the same memory: no copy.
    QImage shown = front;
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target = engine != nullptr ? engine->paintDevice() : nullptr;
    if (target != nullptr && target->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(target)->format();
        if (format != front.format() && SameOpaquePixels(format)) {
            shown = QImage(front.constBits(), front.width(), front.height(), front.bytesPerLine(),
                           format);
            shown.setDevicePixelRatio(front.devicePixelRatio());
        }
    }
    const double scale = front.devicePixelRatio();
    for (const QRect& damaged : event->region()) {
        const QRect r = damaged & pictureRect;
        if (r.isEmpty()) continue;
        // A source in device pixels at the image's own ratio is a straight copy, never scaled.
        const QRect source(static_cast<int>(std::lround(r.x() * scale)),
                           static_cast<int>(std::lround(r.y() * scale)),
                           static_cast<int>(std::lround(r.width() * scale)),
                           static_cast<int>(std::lround(r.height() * scale)));
        painter.drawImage(r.topLeft(), shown, source);
    }
}

}  // namespace irtouch
