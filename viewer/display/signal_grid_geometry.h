#pragma once
// The layout and the pens of the signal grid as pure functions: which row and cell a channel
// occupies, where its tick and bar lie, how tall a value is drawn, and which pixels an outline
// or a line covers. The renderer draws nothing that is not derived here, so the layout can be
// checked without looking at pixels.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "viewer/display/display_settings.h"

namespace irtouch::grid {

// Colours are 0xFFRRGGBB, the pixel layout of QImage::Format_RGB32.
using Colour = uint32_t;

constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

inline constexpr Colour kWhite = Rgb(255, 255, 255);
inline constexpr Colour kPassColour = Rgb(114, 213, 66);
inline constexpr Colour kFailColour = Rgb(0, 50, 255);
inline constexpr Colour kReferenceColour = Rgb(188, 188, 188);
inline constexpr Colour kRowLineColour = Rgb(56, 143, 255);
inline constexpr Colour kThresholdColour = Rgb(255, 96, 1);
inline constexpr Colour kBaseLineColour = Rgb(114, 213, 66);
inline constexpr Colour kTickHundredColour = Rgb(255, 255, 55);
inline constexpr Colour kTickFiftyColour = Rgb(255, 55, 55);
inline constexpr Colour kTickFiveColour = Rgb(56, 143, 255);
inline constexpr Colour kTickColour = Rgb(114, 213, 66);

// Solid: every pixel. Dotted: one pixel on, one off. DashDotDot: a dash of eight pixels, then
// two dots, each gap two pixels wide, so the pattern repeats every sixteen pixels.
enum class PenStyle : uint8_t { Solid, Dotted, DashDotDot };

struct Pen {
    Colour colour;
    int width;
    PenStyle style;
};

// The reference pen is dotted, but a two-pixel dotted outline around a bar three pixels wide
// reads as a grey column either way, so it is drawn solid.
inline constexpr Pen kReferencePen{kReferenceColour, 2, PenStyle::Solid};
inline constexpr Pen kRowLinePen{kRowLineColour, 2, PenStyle::Solid};
inline constexpr Pen kThresholdPen{kThresholdColour, 1, PenStyle::Dotted};
inline constexpr Pen kBaseLinePen{kBaseLineColour, 1, PenStyle::DashDotDot};
inline constexpr int kTickPenWidth = 4;

// The client area's lower part holds the controls; the picture gets the rest.
inline constexpr int kControlBandHeight = 270;
// Seven rows share the screen height less this margin.
inline constexpr uint32_t kRowAreaMargin = 180;
inline constexpr uint32_t kRowCount = 7;
inline constexpr uint32_t kFirstRowA = 1;
inline constexpr uint32_t kMaxRowsA = 4;
inline constexpr uint32_t kFirstRowB = 5;
inline constexpr uint32_t kMaxRowsB = 3;
// Bars and level lines stand this far above their row's baseline, so that a value of 0 still
// clears the tick.
inline constexpr int64_t kLevelOffset = 15;
inline constexpr uint16_t kMinBarHeight = 5;

// Cells a row holds at the screen width. A cell width of 0 would divide by zero; it counts as 1.
// The count is kept to 16 bits and never falls below one, so a screen narrower than a cell still
// places channels somewhere.
constexpr uint16_t ChannelsPerRow(uint32_t screenWidth, uint8_t cellWidth) {
    const auto perRow = static_cast<uint16_t>(screenWidth / std::max<uint32_t>(cellWidth, 1));
    return perRow == 0 ? 1 : perRow;
}

// The baseline of row 1..7, in unsigned 32-bit arithmetic with the product taken first; a screen
// shorter than the margin wraps to baselines far below any image and so draws no rows.
constexpr uint32_t RowBaseline(uint32_t screenHeight, uint32_t row) {
    return (row * (screenHeight - kRowAreaMargin)) / kRowCount;
}

constexpr uint32_t RowsInUse(uint32_t channels, uint16_t perRow, uint32_t maxRows) {
    return std::min(maxRows, (channels + perRow - 1) / perRow);
}

// Whether both groups fit their rows; a frame that does not is not drawn at all.
constexpr bool GridHolds(uint16_t channelsA, uint16_t channelsB, uint16_t perRow) {
    return channelsA <= kMaxRowsA * perRow && channelsB <= kMaxRowsB * perRow;
}

struct CellPlace {
    uint32_t row;  // 1..7
    int64_t x;     // left edge of the cell
};

// Channel `index`, counted within its group, of the group whose first row is `firstRow`.
constexpr CellPlace PlaceOf(uint32_t index, uint32_t firstRow, uint16_t perRow, uint8_t cellWidth) {
    return {firstRow + index / perRow, int64_t{index % perRow} * cellWidth};
}

// The height of a value on the bar scale: the product in integers, the quotient in floating
// point truncated toward zero and kept to 16 bits. A full scale of 0 would divide by zero; it
// gives every value the height 0.
constexpr uint16_t LevelHeight(uint8_t value, uint16_t barScale, uint16_t fullScale) {
    if (fullScale == 0) return 0;
    const uint32_t product = uint32_t{value} * barScale;
    const double quotient = static_cast<double>(product) / static_cast<double>(fullScale);
    return static_cast<uint16_t>(static_cast<uint32_t>(quotient));
}

// A bar is never lower than five pixels, so a channel that reads 0 still shows its colour.
constexpr uint16_t BarHeight(uint8_t value, uint16_t barScale, uint16_t fullScale) {
    return std::max(LevelHeight(value, barScale, fullScale), kMinBarHeight);
}

// The row of a threshold or base line of the given level height.
constexpr int64_t LevelLineY(int64_t baseline, uint16_t level) {
    return baseline - level - kLevelOffset;
}

// The width of the live bar's pen; eight pixels for every cell width from 10 to 21.
constexpr int LiveBarPenWidth(uint8_t cellWidth) {
    const int width = cellWidth;
    return (width >> 1) - ((width - 10) / 2) + 3;
}

// Every hundredth, fiftieth and fifth channel of a group is marked, so channels can be counted
// on the screen.
constexpr Colour TickColour(uint32_t indexInGroup) {
    if (indexInGroup % 100 == 99) return kTickHundredColour;
    if (indexInGroup % 50 == 49) return kTickFiftyColour;
    if (indexInGroup % 5 == 4) return kTickFiveColour;
    return kTickColour;
}

// A rectangle by the coordinates of its edges, as it is drawn: the pen is centred on them.
struct Rect {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

constexpr Rect TickRect(int64_t cellX, int64_t baseline, const DisplaySettings& s) {
    return {cellX + s.tickLeft, baseline - s.tickHeight, cellX + s.tickRight, baseline};
}

// The bar stands on a gap above the tick and rises from 15 pixels above the baseline.
constexpr Rect BarRect(int64_t cellX, int64_t baseline, uint16_t height, const DisplaySettings& s) {
    return {cellX + s.barLeft, baseline - kLevelOffset - height, cellX + s.barRight,
            baseline - s.barGap - s.tickHeight};
}

// A block of pixels, half open: columns x0..x1-1, rows y0..y1-1.
struct PixelBox {
    int64_t x0;
    int64_t y0;
    int64_t x1;
    int64_t y1;
    constexpr bool Empty() const { return x0 >= x1 || y0 >= y1; }
    constexpr bool operator==(const PixelBox&) const = default;
};

// The pixels of a pen of width w centred on the edge line at coordinate e: the w pixels
// e - w/2 .. e - w/2 + w - 1 (w/2 rounded down). So a 1-pixel pen covers pixel e, a 2-pixel pen
// e-1 and e, a 4-pixel pen e-2..e+1, an 8-pixel pen e-4..e+3.
constexpr int64_t BandStart(int64_t edge, int penWidth) { return edge - penWidth / 2; }
constexpr int64_t BandEnd(int64_t edge, int penWidth) {
    return BandStart(edge, penWidth) + penWidth;
}

struct OutlineCover {
    PixelBox outer;  // everything the rectangle paints
    PixelBox inner;  // the white interior left between the four bands; may be empty
};

// A rectangle drawn in a pen of width w: each of its four edges is a band of w pixels centred on
// the edge as above, and the pixels enclosed by the bands are white. With edges x0 <= x1 and
// y0 <= y1 (a rectangle given the other way round is turned first):
//   outer: columns x0 - w/2 .. x1 - w/2 + w - 1, rows y0 - w/2 .. y1 - w/2 + w - 1
//   inner: columns x0 - w/2 + w .. x1 - w/2 - 1, rows y0 - w/2 + w .. y1 - w/2 - 1
// When the bands meet or overlap the interior is empty and the rectangle is one solid block:
// a bar with edges 7 and 8 in the 8-pixel pen covers columns 3..11, nine pixels.
constexpr OutlineCover CoverOfOutline(Rect r, int penWidth) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    const int w = std::max(penWidth, 1);
    return {{BandStart(r.left, w), BandStart(r.top, w), BandEnd(r.right, w), BandEnd(r.bottom, w)},
            {BandEnd(r.left, w), BandEnd(r.top, w), BandStart(r.right, w), BandStart(r.bottom, w)}};
}

// A horizontal line from x0 to x1 at row y: columns x0 .. x1 - 1 (the end point itself is not
// drawn, so a line to the screen width stops at its last column) and the pen's band of rows
// around y as above.
constexpr PixelBox CoverOfHorizontalLine(int64_t x0, int64_t x1, int64_t y, int penWidth) {
    const int w = std::max(penWidth, 1);
    return {std::min(x0, x1), BandStart(y, w), std::max(x0, x1), BandEnd(y, w)};
}

// Whether the pen paints the pixel `offset` pixels from the start of its line.
constexpr bool PatternPaints(PenStyle style, int64_t offset) {
    switch (style) {
        case PenStyle::Solid: return true;
        case PenStyle::Dotted: return offset % 2 == 0;
        case PenStyle::DashDotDot: {
            const int64_t phase = offset % 16;
            return phase < 8 || phase == 10 || phase == 13;
        }
    }
    return true;
}

}  // namespace irtouch::grid
