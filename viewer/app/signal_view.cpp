#include "viewer/app/signal_view.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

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

// Copies the boxes of `picture` straight into the pixels the painter paints on, within `clip` (in
// the view's logical coordinates), when it maps the view onto them by a whole shift and the
// picture's own scale: a row copy per row of a box, without the painter's cost for every call,
// which for a few hundred small boxes a frame outweighs their pixels. False, with nothing
// copied, when the painter does not paint on such pixels; the caller then draws the boxes.
bool CopyBoxesDirectly(QPainter& painter, const QImage& picture, const DamageList& boxes,
                       const QRegion& clip) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return false;
    QImage& target = *static_cast<QImage*>(device);
    // A shared image would be copied by the first write, away from what the painter paints on.
    if (!SameOpaquePixels(target.format()) || !target.isDetached()) return false;
    const QTransform t = painter.deviceTransform();
    const double scale = picture.devicePixelRatio();
    if (t.type() > QTransform::TxScale || t.m11() != scale || t.m22() != scale ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    const QPoint shift(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    // Where the clip and the picture lie among the target's pixels.
    const QRect pictureArea = picture.rect().translated(shift) & target.rect();
    std::vector<QRect> allowed;
    for (const QRect& r : clip) {
        const QRect device(static_cast<int>(std::lround(r.x() * scale)) + shift.x(),
                           static_cast<int>(std::lround(r.y() * scale)) + shift.y(),
                           static_cast<int>(std::lround(r.width() * scale)),
                           static_cast<int>(std::lround(r.height() * scale)));
        const QRect inside = device & pictureArea;
        if (!inside.isEmpty()) allowed.push_back(inside);
    }
    for (const DamageBox& box : boxes) {
        const QRect wanted =
            QRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0).translated(shift);
        for (const QRect& area : allowed) {
            const QRect r = wanted & area;
            if (r.isEmpty()) continue;
            const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                std::memcpy(target.scanLine(y) + r.x() * 4,
                            picture.constScanLine(y - shift.y()) + (r.x() - shift.x()) * 4, bytes);
            }
        }
    }
    return true;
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
    if (!m_presenter.TakeLatest(&m_sincePreviousFront)) return;
    if (!m_showFrame || m_sincePreviousFront.All()) {
        SetShowFrame(true);
        m_copyWhole = true;
        update();
        return;
    }
    // The boxes are kept as they are for the copy. The toolkit is told of a few rectangles that
    // cover them: every rectangle costs it something of its own beyond its pixels, and it cuts
    // overlapping ones into many more. Those rectangles cover much more than the boxes (half
    // the picture and more for a moving signal), so only the boxes are copied into them; the
    // rest of them shows the same pixels already.
    m_sinceLastPaint.Merge(m_sincePreviousFront);
    m_sincePreviousFront.LimitTo(kMostRectangles);
    const double scale = m_presenter.Front().devicePixelRatio();
    for (const DamageBox& box : m_sincePreviousFront) {
        const QRect cover = LogicalCover(box, scale);
        m_requested += cover;
        update(cover);
    }
}

void SignalView::resizeEvent(QResizeEvent* event) {
    // What the backing store held in the view's place no longer counts.
    m_copyWhole = true;
    QWidget::resizeEvent(event);
}

void SignalView::showEvent(QShowEvent* event) {
    m_copyWhole = true;
    QWidget::showEvent(event);
}

void SignalView::Whiten() {
    SetShowFrame(false);
    m_copyWhole = true;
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
    const auto copy = [&](const QRect& logical) {
        const QRect r = logical & pictureRect;
        if (r.isEmpty()) return;
        // A source in device pixels at the image's own ratio is a straight copy, never scaled.
        const QRect source(static_cast<int>(std::lround(r.x() * scale)),
                           static_cast<int>(std::lround(r.y() * scale)),
                           static_cast<int>(std::lround(r.width() * scale)),
                           static_cast<int>(std::lround(r.height() * scale)));
        painter.drawImage(r.topLeft(), shown, source);
    };
    // What new pictures asked for needs only their boxes; what the toolkit asks for besides (a
    // first show, a resize, a window uncovered) is copied whole. The painter clips every copy
    // to the region being painted. A paint of the whole view is copied whole and leaves the
    // boxes for the next paint: it may be a picture of the widget taken for someone else
    // (grab, render), after which the window's own pixels still wait for them.
    // (QRegion::contains(QRect) tells only whether the two overlap.)
    const bool everything = (QRegion(rect()) - event->region()).isEmpty();
    if (everything || m_copyWhole) {
        for (const QRect& r : event->region()) copy(r);
    } else {
        for (const QRect& r : event->region() - m_requested) copy(r);
        if (!CopyBoxesDirectly(painter, front, m_sinceLastPaint, event->region()))
            for (const DamageBox& box : m_sinceLastPaint) copy(LogicalCover(box, scale));
    }
    if (everything) return;
    m_copyWhole = false;
    m_sinceLastPaint.Clear();
    m_requested = QRegion();
}

}  // namespace irtouch
