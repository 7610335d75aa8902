#pragma once
// SignalGridRenderer: draws one frame as rows of per-channel bars into a QImage. Every shape of
// the picture is an axis-aligned rectangle or a horizontal line, so the renderer fills spans of
// pixels straight into the image's rows instead of going through QPainter; a frame costs a small
// fraction of what the painter needs and allocates nothing once the image has its size.

#include <array>
#include <cstdint>

#include <QImage>

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/device_info.h"
#include "viewer/display/damage_list.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/span_painter.h"

namespace irtouch {

// Everything a picture depends on besides the channels' values: a picture drawn for one scene
// can be brought up to date for another frame of the same scene by redrawing the channels whose
// value, reference or colour changed.
struct SignalScene {
    DisplaySettings settings;
    int width = 0;   // of the image, in device pixels
    int height = 0;
    double scale = 1.0;  // device pixels per logical pixel
    uint16_t channelsA = 0;
    uint16_t channelsB = 0;
    uint16_t fullScale = 0;
    uint8_t absValue = 0;   // the threshold line's level
    uint8_t baseLine = 0;   // the base line's level

    bool operator==(const SignalScene&) const = default;
};

// What a picture shows, so that the next frame can be drawn over it.
struct PictureState {
    bool valid = false;  // false: unknown, the next frame draws everything
    SignalScene scene;
    FrameBuffer values{};
    FrameBuffer reference{};
    std::array<uint8_t, kFrameSize> fails{};  // 1 where the channel's bar is in the fail colour
};

// An image and what it shows.
struct Picture {
    QImage image;
    PictureState state;
};

class SignalGridRenderer {
public:
    // Draws the frame into `target` at `scale` device pixels a logical pixel, redrawing only what
    // differs from what `target` shows: the bars whose value, reference or colour changed and
    // whatever crosses them. A change of settings, size, scale, channel counts or levels redraws
    // everything. The picture comes out the same as a full redraw, pixel for pixel.
    //
    // The image is (re)allocated as Format_RGB32 only when its size differs from the client width
    // by the client height less the control band, times the scale; it carries that scale as its
    // device pixel ratio. Returns false when the frame is not drawn: a group has more channels
    // than its rows hold, the two groups together have more channels than a frame carries, or
    // the image could not be allocated. `target` is then left as it was, so the previous picture
    // stays. A client area with no room below the control band gives a null image and counts as
    // drawn.
    //
    // `target.image` must not share its pixels with another QImage (a copy the UI kept), or
    // writing into it would detach and allocate a copy.
    bool Render(Picture& target, uint16_t fullScale, const FrameBuffer& frame,
                const FrameBuffer& reference, const DeviceInfo& info,
                const DisplaySettings& settings, int clientWidth, int clientHeight,
                double scale = 1.0);

    // After a Render that returned true: the boxes of the picture just drawn, in device pixels,
    // outside which it equals a picture that showed `shown`, a few for each row of the grid.
    // Everything when `shown` is of another scene or unknown.
    void DamageSince(const PictureState& shown, DamageList& sinceShown) const;

    // What the last drawn picture shows.
    const PictureState& State() const { return m_next; }

    // The whole picture into `target`, at scale 1, whatever it showed before.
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

    // Checks the frame, sizes the image and works out m_next; false when the frame is not drawn.
    bool Prepare(QImage& image, uint16_t fullScale, const FrameBuffer& frame,
                 const FrameBuffer& reference, const DeviceInfo& info,
                 const DisplaySettings& settings, int clientWidth, int clientHeight,
                 double scale);
    // Records every shape of m_next's picture into the painter, started on `image`.
    void RecordShapes(QImage& image);
    // Where a picture showing `from` differs from one showing `to`, as boxes joined along the
    // rows of the grid where that wastes little.
    static void Difference(const PictureState& from, const PictureState& to, DamageList& damage);

    PictureState m_next;
    // Where the new picture differs from what its target showed before: what Render redraws.
    DamageList m_sinceTarget;
    QImage m_image;
    SpanPainter m_painter{kMaxShapes};
};

}  // namespace irtouch
