#include "updater/app/updater_icons.h"

// The icons drawn beforehand from the SVG files (irtouch-render-icons), for a Qt without an SVG
// renderer: the application icon at each size, the brand icon scaled from its largest picture.

static void InitUpdaterIconResources() { Q_INIT_RESOURCE(kestrune_icons_png); }

namespace irtouch {

QIcon UpdaterAppIcon() {
    InitUpdaterIconResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap(QStringLiteral(":/kestrune/app-%1.png").arg(size)));
    return icon;
}

QPixmap UpdaterBrandPixmap(int size) {
    InitUpdaterIconResources();
    return QPixmap(QStringLiteral(":/kestrune/brand-256.png"))
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace irtouch
