#include "viewer/display/signal_grid_renderer.h"

#include <algorithm>
#include <array>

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
bool PrepareImage(QImage& target, int clientWidth, int clientHeight) {
    const int width = std::max(clientWidth, 0);
    const int height = std::max(clientHeight - grid::kControlBandHeight, 0);
    if (width == 0 || height == 0) {
        if (!target.isNull()) target = QImage();
        return true;
    }
    if (target.width() == width && target.height() == height &&
        target.format() == QImage::Format_RGB32)
        return true;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    target.swap(image);
    return true;
}

}  // namespace

bool SignalGridRenderer::Render(QImage& target, uint16_t fullScale, const FrameBuffer& frame,
                                const FrameBuffer& reference, const DeviceInfo& info,
                                const DisplaySettings& settings, int clientWidth,
                                int clientHeight) {
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    const uint16_t channelsA = info.channelsA();
    const uint16_t channelsB = info.channelsB();
    // An overfull frame is dropped before anything is drawn: nothing of it would be shown, and
    // the image in hand may be the previous picture.
    if (!grid::GridHolds(channelsA, channelsB, perRow)) return false;
    // More channels than a frame carries cannot come from the controller; reading them would run
    // past the frame, so such a record draws nothing.
    if (uint32_t{channelsA} + channelsB > frame.size()) return false;
    if (!PrepareImage(target, clientWidth, clientHeight)) return false;
    if (target.isNull()) return true;

    m_painter.Begin(target);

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

    const auto drawTick = [&](uint32_t index, const grid::CellPlace& place) {
        m_painter.Outline(grid::TickRect(place.x, baseline[place.row], settings),
                          grid::kTickPenWidth, grid::TickColour(index));
    };
    ForEachCell(channelsA, grid::kFirstRowA, perRow, settings.cellWidth, drawTick);
    ForEachCell(channelsB, grid::kFirstRowB, perRow, settings.cellWidth, drawTick);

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
                             grid::BarHeight(value, settings.barScale, fullScale), settings);
    };

    const bool thresholdShown = settings.thresholdLineShown == 1;
    if (thresholdShown) {
        forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
            m_painter.Outline(barRect(reference[k], place), grid::kReferencePen.width,
                              grid::kReferencePen.colour);
        });
    }

    const int livePenWidth = grid::LiveBarPenWidth(settings.cellWidth);
    forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
        const Colour colour =
            ChannelPasses(info, reference[k], frame[k]) ? grid::kPassColour : grid::kFailColour;
        m_painter.Outline(barRect(frame[k], place), livePenWidth, colour);
    });

    const auto drawLevelLines = [&](uint8_t value, const grid::Pen& pen) {
        const uint16_t level = grid::LevelHeight(value, settings.barScale, fullScale);
        forEachRowInUse([&](int64_t y) {
            m_painter.HorizontalLine(0, lineEnd, grid::LevelLineY(y, level), pen);
        });
    };
    if (thresholdShown) drawLevelLines(info[DeviceInfo::kAbsValue], grid::kThresholdPen);
    if (settings.baseLineShown == 1)
        drawLevelLines(info[DeviceInfo::kBaseLine], grid::kBaseLinePen);
    // The image is filled white here, before everything recorded above is painted in order.
    m_painter.Paint();
    return true;
}

}  // namespace irtouch
