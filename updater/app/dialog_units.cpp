#include "updater/app/dialog_units.h"

#include <QFontMetrics>

namespace irtouch {

namespace {

// a * b / c rounded half away from zero, as the platform's multiply-divide rounds.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

}  // namespace

int DialogBaseUnits::ToPixelsX(int units) const { return MulDiv(units, x, 4); }
int DialogBaseUnits::ToPixelsY(int units) const { return MulDiv(units, y, 8); }

QRect DialogBaseUnits::ToPixels(int left, int top, int width, int height) const {
    // Position and size are converted each on its own, as the template loader converts them.
    return QRect(ToPixelsX(left), ToPixelsY(top), ToPixelsX(width), ToPixelsY(height));
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QFont DialogFont(const char* name, int points, int dpiY) {
    QFont font(name);
    font.setPixelSize(MulDiv(points, dpiY, 72));
    return font;
}

}  // namespace irtouch
