#include "viewer/display/span_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace irtouch {

namespace {

// Clips a box to width x height; the result fits 32 bits whatever the box was.
grid::PixelBox Clip(const grid::PixelBox& box, int32_t width, int32_t height) {
    return {std::clamp<int64_t>(box.x0, 0, width), std::clamp<int64_t>(box.y0, 0, height),
            std::clamp<int64_t>(box.x1, 0, width), std::clamp<int64_t>(box.y1, 0, height)};
}

DamageBox Clip(const DamageBox& box, int32_t width, int32_t height) {
    return {std::clamp(box.x0, 0, width), std::clamp(box.y0, 0, height),
            std::clamp(box.x1, 0, width), std::clamp(box.y1, 0, height)};
}

// Fills the pixels [from, to) with one colour, four at a time. The spans of a picture are short
// (a bar is nine pixels wide), and a plain loop stores them one pixel after the other; copying a
// block of four lets the compiler use one 16-byte store for each.
void FillSpan(uint32_t* from, uint32_t* to, grid::Colour colour) {
    const grid::Colour quad[4] = {colour, colour, colour, colour};
    for (; to - from >= 4; from += 4) std::memcpy(from, quad, sizeof quad);
    for (; from < to; ++from) *from = colour;
}

int64_t Device(int64_t logical, double scale) {
    if (scale == 1.0) return logical;
    // Far outside any image either way; kept finite so the rounding below stays defined.
    constexpr int64_t kFar = int64_t{1} << 40;
    return std::llround(static_cast<double>(std::clamp(logical, -kFar, kFar)) * scale);
}

grid::PixelBox Device(const grid::PixelBox& box, double scale) {
    return {Device(box.x0, scale), Device(box.y0, scale), Device(box.x1, scale),
            Device(box.y1, scale)};
}

}  // namespace

DamageBox ToDevice(const grid::PixelBox& box, double scale) {
    const grid::PixelBox d = Device(box, scale);
    // Beyond the 32-bit range nothing is drawn anyway; the clamp keeps the box's order.
    constexpr int64_t kLimit = int64_t{1} << 30;
    return {static_cast<int32_t>(std::clamp(d.x0, -kLimit, kLimit)),
            static_cast<int32_t>(std::clamp(d.y0, -kLimit, kLimit)),
            static_cast<int32_t>(std::clamp(d.x1, -kLimit, kLimit)),
            static_cast<int32_t>(std::clamp(d.y1, -kLimit, kLimit))};
}

SpanPainter::SpanPainter(std::size_t capacity)
    : m_shapes(capacity),
      // Every break may leave a run short, so there may be a run per shape at worst.
      m_runs(capacity),
      m_stripRuns(capacity) {}

void SpanPainter::Begin(QImage& image, double scale) {
    m_count = 0;
    m_runCount = 0;
    m_breakRun = false;
    m_scale = scale > 0 ? scale : 1.0;
    m_pixels = reinterpret_cast<uint32_t*>(image.bits());
    m_stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    m_width = image.width();
    m_height = image.height();
    const qsizetype lineBytes = std::max<qsizetype>(image.bytesPerLine(), 1);
    m_stripRows = static_cast<int32_t>(std::max<qsizetype>(kStripBytes / lineBytes, 1));
}

void SpanPainter::Outline(const grid::Rect& rect, int penWidth, grid::Colour colour) {
    grid::OutlineCover cover = grid::CoverOfOutline(rect, penWidth);
    if (m_scale != 1.0) {
        cover.outer = Device(cover.outer, m_scale);
        cover.inner = Device(cover.inner, m_scale);
    }
    const grid::PixelBox outer = Clip(cover.outer, m_width, m_height);
    if (outer.Empty()) return;
    // A rectangle whose bands meet has no white inside; clipping may empty the inside further,
    // which leaves only band pixels in view, and those are painted solid either way.
    const grid::PixelBox inner =
        cover.inner.Empty() ? grid::PixelBox{0, 0, 0, 0} : Clip(cover.inner, m_width, m_height);
    Record({static_cast<int32_t>(outer.x0), static_cast<int32_t>(outer.y0),
            static_cast<int32_t>(outer.x1), static_cast<int32_t>(outer.y1),
            static_cast<int32_t>(inner.x0), static_cast<int32_t>(inner.y0),
            static_cast<int32_t>(inner.x1), static_cast<int32_t>(inner.y1), colour,
            grid::PenStyle::Solid, 0});
}

void SpanPainter::HorizontalLine(int64_t x0, int64_t x1, int64_t y, const grid::Pen& pen) {
    const grid::PixelBox box = grid::CoverOfHorizontalLine(x0, x1, y, pen.width);
    const grid::PixelBox clipped = Clip(Device(box, m_scale), m_width, m_height);
    if (clipped.Empty()) return;
    Record({static_cast<int32_t>(clipped.x0), static_cast<int32_t>(clipped.y0),
            static_cast<int32_t>(clipped.x1), static_cast<int32_t>(clipped.y1), 0, 0, 0, 0,
            pen.colour, pen.style, box.x0});
}

void SpanPainter::Record(const Shape& shape) {
    if (m_count == m_shapes.size()) return;
    if (m_runCount == 0 || m_breakRun ||
        m_runs[m_runCount - 1].end - m_runs[m_runCount - 1].first == kShapesPerRun) {
        m_runs[m_runCount++] = {shape.y0, shape.y1, shape.x0, shape.x1, m_count, m_count + 1};
        m_breakRun = false;
    } else {
        Run& run = m_runs[m_runCount - 1];
        run.top = std::min(run.top, shape.y0);
        run.bottom = std::max(run.bottom, shape.y1);
        run.left = std::min(run.left, shape.x0);
        run.right = std::max(run.right, shape.x1);
        run.end = m_count + 1;
    }
    m_shapes[m_count++] = shape;
}

void SpanPainter::Paint() {
    const DamageBox whole{0, 0, m_width, m_height};
    PaintBoxes(&whole, &whole + 1);
}

void SpanPainter::Paint(const DamageList& damage) {
    if (damage.All()) {
        Paint();
        return;
    }
    PaintBoxes(damage.begin(), damage.end());
}

void SpanPainter::PaintBoxes(const DamageBox* first, const DamageBox* last) {
    // Strip by strip, so that the rows being written stay in the cache and each box looks only
    // at the runs of shapes that reach its strip rather than at every run of the picture.
    for (int32_t top = 0; top < m_height; top += m_stripRows) {
        const int32_t bottom = std::min(top + m_stripRows, m_height);
        std::size_t stripRuns = 0;
        for (std::size_t r = 0; r < m_runCount; ++r)
            if (m_runs[r].bottom > top && m_runs[r].top < bottom) m_stripRuns[stripRuns++] = r;
        for (const DamageBox* wanted = first; wanted != last; ++wanted) {
            DamageBox box = Clip(*wanted, m_width, m_height);
            box.y0 = std::max(box.y0, top);
            box.y1 = std::min(box.y1, bottom);
            if (box.Empty()) continue;
            for (int32_t y = box.y0; y < box.y1; ++y) {
                uint32_t* row = m_pixels + y * m_stride;
                FillSpan(row + box.x0, row + box.x1, grid::kWhite);
            }
            for (std::size_t i = 0; i < stripRuns; ++i) {
                const Run& run = m_runs[m_stripRuns[i]];
                if (run.bottom <= box.y0 || run.top >= box.y1 || run.right <= box.x0 ||
                    run.left >= box.x1)
                    continue;
                for (std::size_t n = run.first; n < run.end; ++n) {
                    const Shape& shape = m_shapes[n];
                    if (shape.y1 <= box.y0 || shape.y0 >= box.y1 || shape.x1 <= box.x0 ||
                        shape.x0 >= box.x1)
                        continue;
                    PaintShape(shape, std::max(shape.y0, box.y0), std::min(shape.y1, box.y1),
                               box.x0, box.x1);
                }
            }
        }
    }
}

void SpanPainter::PaintShape(const Shape& s, int32_t top, int32_t bottom, int32_t left,
                             int32_t right) {
    const int32_t x0 = std::max(s.x0, left);
    const int32_t x1 = std::min(s.x1, right);
    if (x0 >= x1) return;
    if (s.style != grid::PenStyle::Solid) {
        for (int32_t y = top; y < bottom; ++y) {
            uint32_t* row = m_pixels + y * m_stride;
            for (int32_t x = x0; x < x1; ++x)
                if (grid::PatternPaints(s.style, LogicalColumn(x) - s.patternStart))
                    row[x] = s.colour;
        }
        return;
    }
    const bool hollow = s.ix0 < s.ix1 && s.iy0 < s.iy1;
    // The inner columns, clipped; an inside that lies wholly outside the clip paints nothing.
    const int32_t ix0 = std::clamp(s.ix0, x0, x1);
    const int32_t ix1 = std::clamp(s.ix1, x0, x1);
    for (int32_t y = top; y < bottom; ++y) {
        uint32_t* row = m_pixels + y * m_stride;
        if (hollow && y >= s.iy0 && y < s.iy1) {
            FillSpan(row + x0, row + ix0, s.colour);
            FillSpan(row + ix0, row + ix1, grid::kWhite);
            FillSpan(row + ix1, row + x1, s.colour);
        } else {
            FillSpan(row + x0, row + x1, s.colour);
        }
    }
}

int64_t SpanPainter::LogicalColumn(int32_t deviceX) const {
    if (m_scale == 1.0) return deviceX;
    // The inverse of the rounding in Device(): the logical pixel whose device pixels hold x.
    return static_cast<int64_t>(std::floor((deviceX + 0.5) / m_scale));
}

}  // namespace irtouch
