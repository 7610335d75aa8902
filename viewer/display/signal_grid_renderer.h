#pragma once
// SignalGridRenderer: draws one frame as rows of per-channel bars into a QImage. Every shape of
// the picture is an axis-aligned rectangle or a horizontal line, so the renderer fills spans of
// pixels straight into the image's rows instead of going through QPainter; a frame costs a small
// fraction of what the painter needs and allocates nothing once the image has its size.

#include <cstdint>

#include <QImage>

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/device_info.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/span_painter.h"

namespace irtouch {

class SignalGridRenderer {
public:
    // Draws the frame into `target`, which is (re)allocated as Format_RGB32 only when its size
    // differs from the client width by the client height less the control band. Returns false
    // when the frame is not drawn: a group has more channels than its rows hold, the two groups
    // together have more channels than a frame carries, or the image could not be allocated.
    // `target` is then left as it was, so the previous picture stays. A client area with no room
    // below the control band gives a null image and counts as drawn.
    //
    // `target` must not share its pixels with another QImage (a copy the UI kept), or writing
    // into it would detach and allocate a copy.
    bool Render(QImage& target, uint16_t fullScale, const FrameBuffer& frame,
                const FrameBuffer& reference, const DeviceInfo& info,
                const DisplaySettings& settings, int clientWidth, int clientHeight);

    // The same into an image the renderer keeps.
    bool Render(uint16_t fullScale, const FrameBuffer& frame, const FrameBuffer& reference,
                const DeviceInfo& info, const DisplaySettings& settings, int clientWidth,
                int clientHeight) {
        return Render(m_image, fullScale, frame, reference, info, settings, clientWidth,
                      clientHeight);
    }
    const QImage& Image() const { return m_image; }

private:
    // Three shapes a channel (tick, reference bar, live bar) and three lines a row.
    static constexpr std::size_t kMaxShapes = 3 * kFrameSize + 3 * 7;

    QImage m_image;
    SpanPainter m_painter{kMaxShapes};
};

}  // namespace irtouch
