#include "updater/app/updater_icons.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources are compiled into this static library; referencing their initialiser here keeps
// the linker from dropping them. It must be called outside any namespace.
static void InitUpdaterIconResources() { Q_INIT_RESOURCE(kestrune_icons); }

namespace irtouch {

namespace {

QPixmap Render(const char* resource, int size) {
    InitUpdaterIconResources();
    QSvgRenderer renderer{QString(resource)};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon UpdaterAppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Render(":/kestrune/app.svg", size));
    return icon;
}

QPixmap UpdaterBrandPixmap(int size) { return Render(":/kestrune/brand.svg", size); }

}  // namespace irtouch
