/*
 * Prepares the process-wide Qt application state, then gathers what the window needs into one
 * environment struct. The environment holds plain pointers into the backend, the message boxes and
 * the returned watcher, so all three must outlive the window that uses it.
 */
#include "viewer/app/window_start.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>

#include "composition/dialog_fonts.h"

namespace irtouch {

namespace {

constexpr const char* kDefaultSupportEmail = "support@irtouch.example";

}  // namespace

ViewerWindowStart StartViewerWindow(Backend& backend, MessageBoxes& messages,
                                    const ViewerWindowStartOptions& options) {
    // These names must be set before the QSettings below is constructed, since its default
    // constructor uses them to find the store.
    QApplication::setOrganizationName("irtouch");
    QApplication::setApplicationName("orvanta");
    QApplication::setApplicationVersion(QString::fromStdString(options.version));
    SubstituteDialogFonts();

    ViewerWindowStart start;
    ViewerEnvironment& env = start.environment;
    env.platform = &backend.Platform();
    env.lister = &backend.Lister();
    env.messages = &messages;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Only the width is tested, so an option width brings its height along, whatever that is. With
    // neither an option nor a screen, the environment's own defaults stay.
    if (options.screenWidth != 0) {
        env.screenWidth = options.screenWidth;
        env.screenHeight = options.screenHeight;
    } else if (screen != nullptr) {
        env.screenWidth = screen->geometry().width();
        env.screenHeight = screen->geometry().height();
    }
    // The resolution comes from the real screen even when the size was overridden. The cast drops
    // fractions: 96.7 becomes 96.
    if (screen != nullptr) {
        env.dpiX = static_cast<int>(screen->logicalDotsPerInchX());
        env.dpiY = static_cast<int>(screen->logicalDotsPerInchY());
    }
    // The support address is a setting; this is where a deployment puts its own.
    const QSettings settings;
    env.supportEmail = settings.value("Support/Email", kDefaultSupportEmail).toString();
    env.programVersion = "orvanta " + options.version;

    start.watcher = backend.MakeWatcher();
    // Moving the returned struct moves the unique_ptr but not the watcher itself, so this pointer
    // stays valid while the result keeps its watcher.
    env.watcher = start.watcher.get();
    return start;
}

}  // namespace irtouch
