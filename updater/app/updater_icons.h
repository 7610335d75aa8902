#pragma once
// The updater's two icons, drawn from the SVG files in packaging/icons that the desktop uses
// too: the application icon (resource 128) for the window and the taskbar, and the brand icon
// (resource 152) that the window shows and that opens the instructions.

#include <QIcon>
#include <QPixmap>

namespace irtouch {

QIcon UpdaterAppIcon();
// The brand icon drawn `size` pixels square.
QPixmap UpdaterBrandPixmap(int size);

}  // namespace irtouch
