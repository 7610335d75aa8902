/*
 * Sets up the application, hands the backend's platform and lister and the message boxes to a
 * CKestruneDlg, and blocks in its modal loop until it closes; the status is 0.
 */
#include "updater/app/run_window.h"

#include <QApplication>
#include <QTimer>

#include "composition/dialog_fonts.h"
#include "updater/app/kestrune_dlg.h"
#include "updater/app/message_boxes.h"

namespace irtouch {

int RunUpdaterWindow(int argc, char** argv, Backend& backend, const UpdaterWindowOptions& options) {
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
    // The timer fires inside this loop, while the references its lambda captured are still alive.
    dialog.exec();
    return 0;
}

}  // namespace irtouch
