#include "updater/app/run_window.h"

#include <QApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "updater/app/kestrune_dlg.h"
#include "updater/app/message_boxes.h"

namespace irtouch {

void SubstituteDialogFonts() {
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("MS Shell Dlg", "Liberation Sans");
    QFont::insertSubstitution("Arial", "Liberation Sans");
}

bool HaveDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

int RunUpdaterWindow(int argc, char** argv, Backend& backend, const UpdaterWindowOptions& options) {
    if (!HaveDisplay()) {
        std::fputs("kestrune: no display for the window (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset); --download FILE updates a controller without "
                   "one\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName("irtouch");
    QApplication::setApplicationName("kestrune");
    SubstituteDialogFonts();

    QtUpdaterMessageBoxes boxes;
    UpdaterEnvironment env;
    env.platform = &backend.Platform();
    env.lister = &backend.Lister();
    env.boxes = &boxes;

    CKestruneDlg dialog(env);
    if (!options.firmwarePath.empty()) {
        // Once the window shows, so that the file's information box stands over it.
        QTimer::singleShot(0, &dialog, [&] { dialog.OnChosenFile(options.firmwarePath); });
    }
    dialog.exec();
    return 0;
}

}  // namespace irtouch
