#include "viewer/display/check_marks.h"

#include <QPainter>
#include <QPen>

#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {

void MarkFailedChannels(QImage& picture, const DisplaySettings& settings,
                        const CheckResult& result) {
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    if (result.failed.empty() || !grid::GridHolds(result.channelsA, result.channelsB, perRow))
        return;
    const int64_t rowPitch = (int64_t{settings.screenHeight} - grid::kRowAreaMargin) /
                             grid::kRowCount;
    if (rowPitch < 8) return;  // a screen too short for rows has no bars to mark
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(kCheckMarkColour), 2));
    painter.setBrush(Qt::NoBrush);
    for (const ChannelFinding& f : result.failed) {
        const uint32_t firstRow = f.group == ChannelGroup::A ? grid::kFirstRowA : grid::kFirstRowB;
        const grid::CellPlace place =
            grid::PlaceOf(f.position, firstRow, perRow, settings.cellWidth);
        const int64_t baseline = grid::RowBaseline(settings.screenHeight, place.row);
        // The cell's whole column, from just under the tick to just under the row above; the
        // two-pixel pen stays inside the cell.
        const QRect cell(static_cast<int>(place.x + 1),
                         static_cast<int>(baseline - rowPitch + 6),
                         settings.cellWidth - 2, static_cast<int>(rowPitch - 4));
        painter.drawRect(cell);
    }
}

}  // namespace irtouch
