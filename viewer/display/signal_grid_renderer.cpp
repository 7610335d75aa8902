#include "viewer/display/signal_grid_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {

namespace {

using grid::Colour;

// Calls visit(index, place) for every channel of a group in order, stepping through the cells
// without a division per channel.
template <typename Visit>
void ForEachCell(uint32_t count, uint32_t firstRow, uint16_t perRow, uint8_t cellWidth,
                 Visit&& visit) {
    grid::CellPlace place{firstRow, 0};
    uint32_t column = 0;
    for (uint32_t index = 0; index < count; ++index) {
        visit(index, place);
        if (++column == perRow) {
            column = 0;
            place.x = 0;
            ++place.row;
        } else {
            place.x += cellWidth;
        }
    }
}

// Gives `target` the picture's size in RGB32 if it does not have it yet. False when the image
// could not be allocated.
bool PrepareImage(QImage& target, int width, int height, double scale) {
    if (width == 0 || height == 0) {
        if (!target.isNull()) target = QImage();
        return true;
    }
    if (target.width() != width || target.height() != height ||
        target.format() != QImage::Format_RGB32) {
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull()) return false;
        target.swap(image);
    }
    if (target.devicePixelRatio() != scale) target.setDevicePixelRatio(scale);
    return true;
}

// The device size of the picture for a client area: the area less the control band, scaled.
int DeviceLength(int logical, double scale) {
    if (logical <= 0) return 0;
    return static_cast<int>(std::lround(logical * scale));
}

}  // namespace

bool SignalGridRenderer::Prepare(QImage& image, uint16_t fullScale, const FrameBuffer& frame,
                                 const FrameBuffer& reference, const DeviceInfo& info,
                                 const DisplaySettings& settings, int clientWidth,
                                 int clientHeight, double scale) {
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    const uint16_t channelsA = info.channelsA();
    const uint16_t channelsB = info.channelsB();
    // An overfull frame is dropped before anything is drawn: nothing of it would be shown, and
    // the image in hand may be the previous picture.
    if (!grid::GridHolds(channelsA, channelsB, perRow)) return false;
    // More channels than a frame carries cannot come from the controller; reading them would run
    // past the frame, so such a record draws nothing.
    if (uint32_t{channelsA} + channelsB > frame.size()) return false;
    if (!(scale > 0) || scale > 16) scale = 1.0;
    const int width = DeviceLength(clientWidth, scale);
    const int height = DeviceLength(clientHeight - grid::kControlBandHeight, scale);
    if (!PrepareImage(image, width, height, scale)) return false;

    SignalScene& scene = m_next.scene;
    scene.settings = settings;
    scene.width = image.width();
    scene.height = image.height();
    scene.scale = scale;
    scene.channelsA = channelsA;
    scene.channelsB = channelsB;
    scene.fullScale = fullScale;
    scene.absValue = info[DeviceInfo::kAbsValue];
    scene.baseLine = info[DeviceInfo::kBaseLine];
    const uint32_t count = uint32_t{channelsA} + channelsB;
    std::copy_n(frame.begin(), count, m_next.values.begin());
    std::copy_n(reference.begin(), count, m_next.reference.begin());
    for (uint32_t k = 0; k < count; ++k)
        m_next.fails[k] = ChannelPasses(info, reference[k], frame[k]) ? 0 : 1;
    m_next.valid = !image.isNull();
    return true;
}

void SignalGridRenderer::RecordShapes(QImage& image) {
    const SignalScene& scene = m_next.scene;
    const DisplaySettings& settings = scene.settings;
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    const uint16_t channelsA = scene.channelsA;
    const uint16_t channelsB = scene.channelsB;
    const FrameBuffer& frame = m_next.values;
    const FrameBuffer& reference = m_next.reference;

    m_painter.Begin(image, scene.scale);

    std::array<int64_t, grid::kRowCount + 1> baseline{};
    for (uint32_t row = 1; row <= grid::kRowCount; ++row)
        baseline[row] = grid::RowBaseline(settings.screenHeight, row);
    const uint32_t rowsA = grid::RowsInUse(channelsA, perRow, grid::kMaxRowsA);
    const uint32_t rowsB = grid::RowsInUse(channelsB, perRow, grid::kMaxRowsB);
    const int64_t lineEnd = settings.screenWidth;

    // Calls draw(y) for the baseline of every row in use, group A's rows first.
    const auto forEachRowInUse = [&](auto&& draw) {
        for (uint32_t row = grid::kFirstRowA; row < grid::kFirstRowA + rowsA; ++row)
            draw(baseline[row]);
        for (uint32_t row = grid::kFirstRowB; row < grid::kFirstRowB + rowsB; ++row)
            draw(baseline[row]);
    };

    forEachRowInUse([&](int64_t y) { m_painter.HorizontalLine(0, lineEnd, y, grid::kRowLinePen); });
    m_painter.BreakRun();

    // A run of shapes never crosses from one row of cells into the next, where it would span
    // the picture's width.
    const auto drawTick = [&](uint32_t index, const grid::CellPlace& place) {
        if (place.x == 0) m_painter.BreakRun();
        m_painter.Outline(grid::TickRect(place.x, baseline[place.row], settings),
                          grid::kTickPenWidth, grid::TickColour(index));
    };
    ForEachCell(channelsA, grid::kFirstRowA, perRow, settings.cellWidth, drawTick);
    ForEachCell(channelsB, grid::kFirstRowB, perRow, settings.cellWidth, drawTick);
    m_painter.BreakRun();

    // Group B's channels follow group A's in the frame.
    const auto forEachChannel = [&](auto&& draw) {
        ForEachCell(channelsA, grid::kFirstRowA, perRow, settings.cellWidth,
                    [&](uint32_t index, const grid::CellPlace& place) { draw(index, place); });
        ForEachCell(
            channelsB, grid::kFirstRowB, perRow, settings.cellWidth,
            [&](uint32_t index, const grid::CellPlace& place) { draw(channelsA + index, place); });
    };
    const auto barRect = [&](uint8_t value, const grid::CellPlace& place) {
        return grid::BarRect(place.x, baseline[place.row],
                             grid::BarHeight(value, settings.barScale, scene.fullScale), settings);
    };

    const bool thresholdShown = settings.thresholdLineShown == 1;
    if (thresholdShown) {
        forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
            if (place.x == 0) m_painter.BreakRun();
            m_painter.Outline(barRect(reference[k], place), grid::kReferencePen.width,
                              grid::kReferencePen.colour);
        });
        m_painter.BreakRun();
    }

    const int livePenWidth = grid::LiveBarPenWidth(settings.cellWidth);
    forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
        if (place.x == 0) m_painter.BreakRun();
        const Colour colour = m_next.fails[k] == 0 ? grid::kPassColour : grid::kFailColour;
        m_painter.Outline(barRect(frame[k], place), livePenWidth, colour);
    });
    m_painter.BreakRun();

    const auto drawLevelLines = [&](uint8_t value, const grid::Pen& pen) {
        const uint16_t level = grid::LevelHeight(value, settings.barScale, scene.fullScale);
        forEachRowInUse([&](int64_t y) {
            m_painter.HorizontalLine(0, lineEnd, grid::LevelLineY(y, level), pen);
        });
    };
    if (thresholdShown) drawLevelLines(scene.absValue, grid::kThresholdPen);
    if (settings.baseLineShown == 1) drawLevelLines(scene.baseLine, grid::kBaseLinePen);
}

void SignalGridRenderer::Difference(const PictureState& from, const PictureState& to,
                                    DamageList& damage) {
    damage.Clear();
    if (!from.valid || !to.valid || from.scene != to.scene) {
        damage.SetAll();
        return;
    }
    const SignalScene& scene = to.scene;
    const DisplaySettings& settings = scene.settings;
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    const bool referenceShown = settings.thresholdLineShown == 1;
    const int livePenWidth = grid::LiveBarPenWidth(settings.cellWidth);
    const auto height = [&](uint8_t value) {
        return grid::BarHeight(value, settings.barScale, scene.fullScale);
    };
    const auto cover = [&](uint16_t barHeight, int64_t cellX, int64_t baseline, int penWidth) {
        return grid::CoverOfOutline(grid::BarRect(cellX, baseline, barHeight, settings), penWidth);
    };
    // Where an outline that changed from `before` to `after` differs. In another colour that is
    // the whole of both. In the same colour its sides and bottom stay where they were and only
    // its top moves: a solid bar changes in the rows between the two tops, a hollow one also in
    // the rows between the lower edges of the two top bands.
    const auto changed = [](const grid::OutlineCover& before, const grid::OutlineCover& after,
                            int penWidth, bool recoloured) {
        const grid::PixelBox& b = before.outer;
        const grid::PixelBox& a = after.outer;
        if (recoloured)
            return grid::PixelBox{std::min(b.x0, a.x0), std::min(b.y0, a.y0),
                                  std::max(b.x1, a.x1), std::max(b.y1, a.y1)};
        const bool hollow = before.inner.x0 < before.inner.x1 || after.inner.x0 < after.inner.x1;
        const int64_t top = std::min(b.y0, a.y0);
        const int64_t bottom = std::max(b.y0, a.y0) + (hollow ? std::max(penWidth, 1) : 0);
        return grid::PixelBox{b.x0, top, b.x1, bottom};
    };
    const uint32_t count = uint32_t{scene.channelsA} + scene.channelsB;
    for (uint32_t k = 0; k < count; ++k) {
        // Values that land on the same pixels draw the same bar.
        const bool recoloured = from.fails[k] != to.fails[k];
        const uint16_t liveBefore = height(from.values[k]);
        const uint16_t liveAfter = height(to.values[k]);
        const bool liveChanged = recoloured || liveBefore != liveAfter;
        const uint16_t referenceBefore = height(from.reference[k]);
        const uint16_t referenceAfter = height(to.reference[k]);
        const bool referenceChanged = referenceShown && referenceBefore != referenceAfter;
        if (!liveChanged && !referenceChanged) continue;
        const grid::CellPlace place =
            k < scene.channelsA
                ? grid::PlaceOf(k, grid::kFirstRowA, perRow, settings.cellWidth)
                : grid::PlaceOf(k - scene.channelsA, grid::kFirstRowB, perRow, settings.cellWidth);
        const int64_t baseline = grid::RowBaseline(settings.screenHeight, place.row);
        const auto add = [&](const grid::PixelBox& logical) {
            if (logical.Empty()) return;
            DamageBox box = ToDevice(logical, scene.scale);
            box.x0 = std::max(box.x0, 0);
            box.y0 = std::max(box.y0, 0);
            box.x1 = std::min(box.x1, scene.width);
            box.y1 = std::min(box.y1, scene.height);
            damage.Add(box, static_cast<int32_t>(place.row));
        };
        if (liveChanged) {
            add(changed(cover(liveBefore, place.x, baseline, livePenWidth),
                        cover(liveAfter, place.x, baseline, livePenWidth), livePenWidth,
                        recoloured));
        }
        if (referenceChanged) {
            const int w = grid::kReferencePen.width;
            add(changed(cover(referenceBefore, place.x, baseline, w),
                        cover(referenceAfter, place.x, baseline, w), w, false));
        }
    }
}

bool SignalGridRenderer::Render(Picture& target, uint16_t fullScale, const FrameBuffer& frame,
                                const FrameBuffer& reference, const DeviceInfo& info,
                                const DisplaySettings& settings, int clientWidth, int clientHeight,
                                double scale) {
    const uchar* pixelsBefore = std::as_const(target.image).constBits();
    if (!Prepare(target.image, fullScale, frame, reference, info, settings, clientWidth,
                 clientHeight, scale))
        return false;
    // New pixels show nothing yet.
    if (std::as_const(target.image).constBits() != pixelsBefore) target.state.valid = false;
    if (target.image.isNull()) {
        target.state.valid = false;
        return true;
    }
    Difference(target.state, m_next, m_sinceTarget);
    // A picture that already shows this frame needs no shapes at all.
    if (!m_sinceTarget.Empty()) {
        RecordShapes(target.image);
        m_painter.Paint(m_sinceTarget);
    }
    target.state = m_next;
    return true;
}

void SignalGridRenderer::DamageSince(const PictureState& shown, DamageList& sinceShown) const {
    Difference(shown, m_next, sinceShown);
}

bool SignalGridRenderer::Render(QImage& target, uint16_t fullScale, const FrameBuffer& frame,
                                const FrameBuffer& reference, const DeviceInfo& info,
                                const DisplaySettings& settings, int clientWidth,
                                int clientHeight) {
    if (!Prepare(target, fullScale, frame, reference, info, settings, clientWidth, clientHeight,
                 1.0))
        return false;
    if (target.isNull()) return true;
    RecordShapes(target);
    m_painter.Paint();
    return true;
}

}  // namespace irtouch
