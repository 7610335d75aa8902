#include "viewer/display/check_marks.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {
namespace {

// The cells (row 1..7, column) in which the picture has pixels of the marks' colour: a pixel
// belongs to the cell whose column holds it and to the first row whose baseline is not above it.
std::set<std::pair<uint32_t, int>> MarkedCells(const QImage& picture, const DisplaySettings& s) {
    std::set<std::pair<uint32_t, int>> cells;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != kCheckMarkColour) continue;
            uint32_t row = 1;
            while (row < grid::kRowCount &&
                   static_cast<int64_t>(grid::RowBaseline(s.screenHeight, row)) + 4 < y)
                ++row;
            cells.insert({row, x / s.cellWidth});
        }
    }
    return cells;
}

TEST(CheckMarks, FrameTheCellsOfTheFailedChannelsOnly) {
    DisplaySettings settings;
    settings.SetScreen(1920, 1080);  // 192 channels a row, rows 128 pixels apart
    QImage picture(1920, 1080 - grid::kControlBandHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CheckResult result;
    result.frames = 10;
    result.channelsA = 400;
    result.channelsB = 240;
    result.failed = {{5, ChannelGroup::A, 5, 10, 0, 0, true},
                     {193, ChannelGroup::A, 193, 10, 0, 0, true},
                     {600, ChannelGroup::B, 200, 10, 180, 0, false}};
    MarkFailedChannels(picture, settings, result);
    EXPECT_EQ(MarkedCells(picture, settings),
              (std::set<std::pair<uint32_t, int>>{{1, 5}, {2, 1}, {6, 8}}));

    // Too many channels for the grid: the renderer draws nothing, and nothing is marked.
    QImage untouched = picture;
    untouched.fill(Qt::white);
    result.channelsA = 4 * 192 + 1;
    MarkFailedChannels(untouched, settings, result);
    EXPECT_TRUE(MarkedCells(untouched, settings).empty());
}

}  // namespace
}  // namespace irtouch
