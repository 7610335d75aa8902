#pragma once
// The updater's window: the application object, CKestruneDlg and its modal loop, on the
// platform that the command line chose. Returns the program's exit status.

#include <string>

#include "composition/backend.h"

namespace irtouch {

struct UpdaterWindowOptions {
    // A firmware file to start with, taken as if the user had chosen it with Browse; empty for
    // none.
    std::string firmwarePath;
};

int RunUpdaterWindow(int argc, char** argv, Backend& backend,
                     const UpdaterWindowOptions& options = {});

}  // namespace irtouch
