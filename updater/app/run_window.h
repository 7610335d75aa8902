#pragma once
// The updater's window: the application object, CKestruneDlg and its modal loop, on the
// platform that the command line chose. Returns the program's exit status.

#include "sim/backend.h"

namespace irtouch {

int RunUpdaterWindow(int argc, char** argv, Backend& backend);

}  // namespace irtouch
