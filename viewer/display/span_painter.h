#pragma once
// SpanPainter: paints outlined rectangles and horizontal lines into an RGB32 image by filling
// spans of pixels in its rows. The shapes of a picture are first recorded in paint order, then
// painted strip by strip, a few dozen rows at a time: every pixel still receives its writes in
// the recorded order, so later shapes cover earlier ones exactly as if each shape were painted
// whole, but the rows being written stay in the processor's cache. Painting the thousands of
// narrow, tall bars of a frame one whole bar after the other would touch a new cache line for
// nearly every pixel written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>

#include "viewer/display/damage_list.h"
#include "viewer/display/signal_grid_geometry.h"

namespace irtouch {

// The device pixels of a block of logical pixels at `scale` device pixels each, not clipped:
// every edge rounded to a whole device pixel.
DamageBox ToDevice(const grid::PixelBox& box, double scale);

class SpanPainter {
public:
    // Room for `capacity` shapes; the storage is taken here once and never grows. A picture with
    // more shapes than that loses the excess.
    explicit SpanPainter(std::size_t capacity);

    // Starts a picture in `image`, which must be Format_RGB32 and not null; its pixels are not
    // touched until Paint(). Shapes are given in logical pixels and land on `scale` device pixels
    // each: every edge is rounded to a whole device pixel, so nothing is smoothed, and a
    // patterned line keeps its pattern in logical pixels.
    void Begin(QImage& image, double scale = 1.0);

    // A rectangle outlined in a solid pen of width `penWidth`, white inside. The pixels follow
    // grid::CoverOfOutline: each edge is a band of w pixels from edge - w/2 through
    // edge - w/2 + w - 1 (w/2 rounded down), the pixels the four bands enclose are white, and a
    // rectangle whose bands meet is one solid block. For edges x0 <= x1, y0 <= y1 that is the
    // block of columns x0 - w/2 .. x1 - w/2 + w - 1 and rows y0 - w/2 .. y1 - w/2 + w - 1, with
    // columns x0 - w/2 + w .. x1 - w/2 - 1 of rows y0 - w/2 + w .. y1 - w/2 - 1 white.
    void Outline(const grid::Rect& rect, int penWidth, grid::Colour colour);

    // A horizontal line from x0 to x1 at row y, following grid::CoverOfHorizontalLine: columns
    // x0 .. x1 - 1 (the end point is not drawn) on the pen's band of rows around y, the same band
    // as a rectangle's edge. A patterned pen starts its pattern at x0 and leaves the pixels
    // between its dots and dashes as they were, on every row of the band.
    void HorizontalLine(int64_t x0, int64_t x1, int64_t y, const grid::Pen& pen);

    // The next shape starts a run of its own: shapes of one kind (the lines across the picture,
    // the ticks, the bars) are kept apart, so that the wide ones do not widen the others' runs.
    void BreakRun() { m_breakRun = true; }

    // Fills the image white and paints the recorded shapes over it, in the order recorded.
    void Paint();

    // The same, inside the damaged boxes only (device pixels): each box ends up exactly as
    // Paint() would leave it, and the pixels outside every box are not touched.
    void Paint(const DamageList& damage);

private:
    // One recorded shape, already clipped to the image. Solid shapes paint `outer` in their
    // colour and `inner`, when it is not empty, white; patterned lines have no inner part and
    // paint the columns of `outer` their pattern selects, counted from `patternStart`.
    struct Shape {
        int32_t x0, y0, x1, y1;      // outer, half open
        int32_t ix0, iy0, ix1, iy1;  // inner, half open
        grid::Colour colour;
        grid::PenStyle style;
        int64_t patternStart;
    };
    // The rows that a run of consecutive shapes touches, so a strip can pass over a whole run at
    // once: shapes recorded one after another lie close together.
    struct Run {
        int32_t top;
        int32_t bottom;
        int32_t left;
        int32_t right;
        std::size_t first;  // the run's shapes, half open
        std::size_t end;
    };
    static constexpr std::size_t kShapesPerRun = 16;
    // A strip of this many bytes stays in the second-level cache of the processors we run on
    // while its shapes are painted; 1920 pixels give strips of 68 rows.
    static constexpr qsizetype kStripBytes = 512 * 1024;

    void Record(const Shape& shape);
    // Paints the boxes [first, last) as Paint(damage) describes.
    void PaintBoxes(const DamageBox* first, const DamageBox* last);
    // Paints the part of `shape` in rows top..bottom-1 and columns left..right-1.
    void PaintShape(const Shape& shape, int32_t top, int32_t bottom, int32_t left, int32_t right);
    int64_t LogicalColumn(int32_t deviceX) const;

    std::vector<Shape> m_shapes;
    std::vector<Run> m_runs;
    std::size_t m_runCount = 0;
    bool m_breakRun = false;
    std::vector<std::size_t> m_stripRuns;  // the runs that reach the strip being painted
    std::size_t m_count = 0;
    uint32_t* m_pixels = nullptr;
    qsizetype m_stride = 0;
    int32_t m_stripRows = 1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_scale = 1.0;
};

}  // namespace irtouch
