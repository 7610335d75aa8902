#include "viewer/display/signal_grid_renderer.h"

#include <algorithm>
#include <array>

#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {

namespace {

using grid::Colour;
using grid::PixelBox;

// Writes pixels straight into an RGB32 image's rows. Everything is clipped to the image here, so
// the layout may place rows and cells anywhere.
class Canvas {
public:
    explicit Canvas(QImage& image)
        : m_pixels(reinterpret_cast<uint32_t*>(image.bits())),
          m_stride(image.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t))),
          m_width(image.width()),
          m_height(image.height()) {}

    void FillBox(const PixelBox& box, Colour colour) {
        const PixelBox clipped = Clip(box);
        if (clipped.Empty()) return;
        const auto count = static_cast<std::size_t>(clipped.x1 - clipped.x0);
        for (int64_t y = clipped.y0; y < clipped.y1; ++y)
            std::fill_n(Row(y) + clipped.x0, count, colour);
    }

    // A rectangle's outline in a pen of width `penWidth` with a white interior; which pixels that
    // is is grid::CoverOfOutline's rule: bands of w pixels from edge - w/2 through
    // edge - w/2 + w - 1 on all four edges, white between them, one solid block when they meet.
    void Outline(const grid::Rect& rect, int penWidth, Colour colour) {
        const grid::OutlineCover cover = grid::CoverOfOutline(rect, penWidth);
        const PixelBox& o = cover.outer;
        const PixelBox& i = cover.inner;
        if (i.Empty()) {
            FillBox(o, colour);
            return;
        }
        FillBox({o.x0, o.y0, o.x1, i.y0}, colour);  // top band
        FillBox({o.x0, i.y1, o.x1, o.y1}, colour);  // bottom band
        FillBox({o.x0, i.y0, i.x0, i.y1}, colour);  // left band
        FillBox({i.x1, i.y0, o.x1, i.y1}, colour);  // right band
        FillBox(i, grid::kWhite);
    }

    // A horizontal line from x0 to x1 at row y: grid::CoverOfHorizontalLine's columns x0..x1-1
    // and the pen's band of rows around y. A patterned pen starts its pattern at x0 and paints
    // the columns grid::PatternPaints selects, on every row of the band.
    void HorizontalLine(int64_t x0, int64_t x1, int64_t y, const grid::Pen& pen) {
        const PixelBox box = grid::CoverOfHorizontalLine(x0, x1, y, pen.width);
        if (pen.style == grid::PenStyle::Solid) {
            FillBox(box, pen.colour);
            return;
        }
        const PixelBox clipped = Clip(box);
        if (clipped.Empty()) return;
        for (int64_t row = clipped.y0; row < clipped.y1; ++row) {
            uint32_t* pixels = Row(row);
            for (int64_t x = clipped.x0; x < clipped.x1; ++x)
                if (grid::PatternPaints(pen.style, x - box.x0)) pixels[x] = pen.colour;
        }
    }

private:
    PixelBox Clip(const PixelBox& box) const {
        return {std::max<int64_t>(box.x0, 0), std::max<int64_t>(box.y0, 0),
                std::min<int64_t>(box.x1, m_width), std::min<int64_t>(box.y1, m_height)};
    }
    uint32_t* Row(int64_t y) const { return m_pixels + y * m_stride; }

    uint32_t* m_pixels;
    qsizetype m_stride;
    int m_width;
    int m_height;
};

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

    Canvas canvas(target);
    canvas.FillBox({0, 0, target.width(), target.height()}, grid::kWhite);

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

    forEachRowInUse([&](int64_t y) { canvas.HorizontalLine(0, lineEnd, y, grid::kRowLinePen); });

    const auto drawTick = [&](uint32_t index, const grid::CellPlace& place) {
        canvas.Outline(grid::TickRect(place.x, baseline[place.row], settings), grid::kTickPenWidth,
                       grid::TickColour(index));
    };
    ForEachCell(channelsA, grid::kFirstRowA, perRow, settings.cellWidth, drawTick);
    ForEachCell(channelsB, grid::kFirstRowB, perRow, settings.cellWidth, drawTick);

    // Group B's channels follow group A's in the frame.
    const auto forEachChannel = [&](auto&& draw) {
        ForEachCell(channelsA, grid::kFirstRowA, perRow, settings.cellWidth,
                    [&](uint32_t index, const grid::CellPlace& place) { draw(index, place); });
        ForEachCell(channelsB, grid::kFirstRowB, perRow, settings.cellWidth,
                    [&](uint32_t index, const grid::CellPlace& place) {
                        draw(channelsA + index, place);
                    });
    };
    const auto barRect = [&](uint8_t value, const grid::CellPlace& place) {
        return grid::BarRect(place.x, baseline[place.row],
                             grid::BarHeight(value, settings.barScale, fullScale), settings);
    };

    const bool thresholdShown = settings.thresholdLineShown == 1;
    if (thresholdShown) {
        forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
            canvas.Outline(barRect(reference[k], place), grid::kReferencePen.width,
                           grid::kReferencePen.colour);
        });
    }

    const int livePenWidth = grid::LiveBarPenWidth(settings.cellWidth);
    forEachChannel([&](uint32_t k, const grid::CellPlace& place) {
        const Colour colour = ChannelPasses(info, reference[k], frame[k]) ? grid::kPassColour
                                                                          : grid::kFailColour;
        canvas.Outline(barRect(frame[k], place), livePenWidth, colour);
    });

    const auto drawLevelLines = [&](uint8_t value, const grid::Pen& pen) {
        const uint16_t level = grid::LevelHeight(value, settings.barScale, fullScale);
        forEachRowInUse([&](int64_t y) {
            canvas.HorizontalLine(0, lineEnd, grid::LevelLineY(y, level), pen);
        });
    };
    if (thresholdShown) drawLevelLines(info[DeviceInfo::kAbsValue], grid::kThresholdPen);
    if (settings.baseLineShown == 1) drawLevelLines(info[DeviceInfo::kBaseLine], grid::kBaseLinePen);
    return true;
}

}  // namespace irtouch
