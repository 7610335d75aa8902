#pragma once
// DamageList: the parts of a picture that changed, as a list of boxes in the picture's pixels,
// or "all of it". It holds a fixed number of boxes and never allocates: a box that finds no room
// is merged into the last one, so the list only ever grows to cover more than changed, never
// less.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace irtouch {

struct DamageBox {
    int32_t x0 = 0;  // half open: columns x0..x1-1, rows y0..y1-1
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Intersects(const DamageBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    void Unite(const DamageBox& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    bool operator==(const DamageBox&) const = default;
};

class DamageList {
public:
    static constexpr std::size_t kCapacity = 1024;
    // A box that lies at most this many pixels beside the last box of its band joins it when
    // the union wastes little: the window repaints a few pieces of a row rather than every bar
    // on its own.
    static constexpr int32_t kJoinGap = 64;
    // A joined box may be this much larger than the boxes it was joined from, plus this many
    // pixels for each join.
    static constexpr int64_t kJoinFactor = 2;
    static constexpr int64_t kJoinSlack = 256;

    DamageList() = default;
    DamageList(const DamageList& other) { *this = other; }
    DamageList& operator=(const DamageList& other) {
        if (this == &other) return *this;
        m_count = other.m_count;
        m_all = other.m_all;
        std::copy_n(other.m_boxes.begin(), m_count, m_boxes.begin());
        std::copy_n(other.m_bands.begin(), m_count, m_bands.begin());
        std::copy_n(other.m_parts.begin(), m_count, m_parts.begin());
        return *this;
    }

    void Clear() {
        m_count = 0;
        m_all = false;
    }
    void SetAll() {
        m_count = 0;
        m_all = true;
    }
    bool All() const { return m_all; }
    bool Empty() const { return !m_all && m_count == 0; }
    std::size_t Size() const { return m_count; }
    const DamageBox* begin() const { return m_boxes.data(); }
    const DamageBox* end() const { return m_boxes.data() + m_count; }

    // Adds a box of a band (a row of the picture, say): it joins the last box when that is of the
    // same band, the two lie close side by side and their union wastes little, or when the list
    // is full.
    void Add(const DamageBox& box, int32_t band) { Add(box, band, Area(box)); }

    // At most `limit` boxes (1 or more), covering all the list covered: the neighbours of a band
    // whose union wastes least are joined first; if the bands alone are more than `limit`,
    // everything becomes one box.
    void LimitTo(std::size_t limit) {
        if (m_all || m_count <= limit) return;
        limit = std::max<std::size_t>(limit, 1);
        while (m_count > limit) {
            std::size_t best = m_count;
            int64_t leastWaste = 0;
            for (std::size_t i = 0; i + 1 < m_count; ++i) {
                if (m_bands[i] != m_bands[i + 1]) continue;
                DamageBox both = m_boxes[i];
                both.Unite(m_boxes[i + 1]);
                const int64_t waste = Area(both) - m_parts[i] - m_parts[i + 1];
                if (best == m_count || waste < leastWaste) {
                    best = i;
                    leastWaste = waste;
                }
            }
            if (best == m_count) break;  // no two neighbours share a band
            m_boxes[best].Unite(m_boxes[best + 1]);
            m_parts[best] += m_parts[best + 1];
            std::copy(m_boxes.begin() + best + 2, m_boxes.begin() + m_count,
                      m_boxes.begin() + best + 1);
            std::copy(m_bands.begin() + best + 2, m_bands.begin() + m_count,
                      m_bands.begin() + best + 1);
            std::copy(m_parts.begin() + best + 2, m_parts.begin() + m_count,
                      m_parts.begin() + best + 1);
            --m_count;
        }
        if (m_count <= limit) return;
        for (std::size_t i = 1; i < m_count; ++i) m_boxes[0].Unite(m_boxes[i]);
        m_count = 1;
    }

    // Everything `other` covers is covered here too.
    void Merge(const DamageList& other) {
        if (other.m_all) {
            SetAll();
            return;
        }
        for (std::size_t i = 0; i < other.m_count; ++i)
            Add(other.m_boxes[i], other.m_bands[i], other.m_parts[i]);
    }

private:
    static int64_t Area(const DamageBox& b) { return int64_t{b.x1 - b.x0} * (b.y1 - b.y0); }

    // `parts` is the area of the boxes `box` was joined from. Joining pays when the union is
    // not much more than what it was joined from: a few larger boxes cost less to repaint than
    // many small ones, but a union of a high and a low box repaints all the rows between.
    void Add(const DamageBox& box, int32_t band, int64_t parts) {
        if (m_all || box.Empty()) return;
        if (m_count != 0) {
            DamageBox& last = m_boxes[m_count - 1];
            const bool near = m_bands[m_count - 1] == band && box.x0 <= last.x1 + kJoinGap &&
                              box.x1 >= last.x0 - kJoinGap;
            DamageBox both = last;
            both.Unite(box);
            const int64_t joined = m_parts[m_count - 1] + parts;
            if ((near && Area(both) <= kJoinFactor * joined + kJoinSlack) ||
                m_count == kCapacity) {
                last = both;
                m_parts[m_count - 1] = joined;
                return;
            }
        }
        m_boxes[m_count] = box;
        m_bands[m_count] = band;
        m_parts[m_count] = parts;
        ++m_count;
    }

    std::array<DamageBox, kCapacity> m_boxes{};
    std::array<int32_t, kCapacity> m_bands{};
    std::array<int64_t, kCapacity> m_parts{};  // the area each box was joined from
    std::size_t m_count = 0;
    bool m_all = false;
};

}  // namespace irtouch
