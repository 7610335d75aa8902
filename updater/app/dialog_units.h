#pragma once
// Dialog units: the dialog templates place every control in units of the dialog font, a quarter
// of its average character width across and an eighth of its height down, so a window laid out
// from them grows with its font as the template's author saw it.

#include <QFont>
#include <QRect>

namespace irtouch {

struct DialogBaseUnits {
    int x = 0;  // average character width in pixels
    int y = 0;  // character height in pixels

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int width, int height) const;
};

// The base units of `font`: the average width of the 52 Latin letters, rounded to whole pixels,
// and the font's height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// `name` at `points`, sized in pixels for `dpiY` dots per inch and rounded as the template
// loader rounds, so that its metrics do not depend on the screen's fractional scale.
QFont DialogFont(const char* name, int points, int dpiY);

// A rectangle as the template's window manager holds it: right and bottom lie one past the last
// pixel. `StrictlyInside` leaves out every point on the edge.
struct EdgeRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    static EdgeRect Of(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool StrictlyInside(int x, int y) const {
        return left < x && x < right && top < y && y < bottom;
    }
    bool operator==(const EdgeRect&) const = default;
};

}  // namespace irtouch
