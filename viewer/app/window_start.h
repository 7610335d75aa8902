#pragma once
// The start of the viewer's window, shared by the program and the window benchmark so that the
// benchmark measures the window the program shows: the application's names (which also say where
// its settings live), the free fonts that stand in for the ones the window asks for by name, and
// the window's environment from the screen, the settings and the backend.

#include <memory>
#include <string>

#include "composition/backend.h"
#include "viewer/app/orvanta_dlg.h"

namespace irtouch {

class MessageBoxes;

struct ViewerWindowStartOptions {
    // The application's version; recordings name the program as "orvanta <version>".
    std::string version;
    // The screen the window is laid out for; 0: the primary screen's, or 1920x1080 without one.
    int screenWidth = 0;
    int screenHeight = 0;
};

struct ViewerWindowStart {
    ViewerEnvironment environment;
    std::unique_ptr<DeviceWatcher> watcher;  // the environment's watcher
};

// Call after the QApplication is made and before the window.
ViewerWindowStart StartViewerWindow(Backend& backend, MessageBoxes& messages,
                                    const ViewerWindowStartOptions& options);

}  // namespace irtouch
