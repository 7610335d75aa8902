/*
 * Builds a fixed-size modal-style box from labels and one OK button, and paints the icon that the
 * box shows at 32 pixels. The box is laid out in dialog units converted from the metrics of its
 * own font, so the font has to be set before the conversion.
 */
#include "viewer/app/about_dlg.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace irtouch {

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        // Integer division gives the bar geometry: at size 32 the pitch is 6, the left gap 1 and
        // the bar width 4, and a height of 3 tenths becomes 9 pixels.
        const int bars = 5;
        const int pitch = size / bars;
        const int heights[bars] = {9, 7, 3, 8, 9};  // one dropped channel
        for (int i = 0; i < bars; ++i) {
            const int h = size * heights[i] / 10;
            const QColor colour = heights[i] < 5 ? QColor(0, 50, 255) : QColor(114, 213, 66);
            painter.fillRect(i * pitch + pitch / 6, size - h, pitch - pitch / 3, h, colour);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Orvanta");
    QFont font("MS Shell Dlg");
    font.setPointSize(8);
    setFont(font);
    // Dialog units: a quarter of the font's average character width across, an eighth of its
    // height down.
    const QFontMetrics metrics(font);
    const int baseX = metrics.averageCharWidth();
    const int baseY = metrics.height();
    // Multiplying before dividing keeps the precision: with an average width of 6, x(39) is 234 /
    // 4 = 58.
    const auto x = [&](int du) { return du * baseX / 4; };
    const auto y = [&](int du) { return du * baseY / 8; };
    setFixedSize(x(265), y(57));

    // The dialog is the parent of the widgets and deletes them.
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(x(11), y(17), 32, 32);
    auto* name = new QLabel(kProgramTitle, this);
    name->setGeometry(x(39), y(10), x(150), y(10));
    auto* purpose = new QLabel("Touchscreen signal viewer", this);
    purpose->setGeometry(x(39), y(23), x(150), y(10));
    auto* slogan = new QLabel(kSlogan, this);
    slogan->setGeometry(x(39), y(36), x(150), y(10));
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(x(196), y(14), x(62), y(30));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace irtouch
