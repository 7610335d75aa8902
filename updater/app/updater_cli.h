#pragma once
// kestrune's command line: the updater's procedures for a terminal or a script, without a
// window and without questions. Message boxes become lines on standard error with their caption;
// results go to standard output; the exit status is 0 on success only.

#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// The one place that chooses between the list of controllers, an action on every controller
// (--all) and an action on one, and gives the exit status.
int RunUpdaterCommand(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                      const UpdaterConsole& console);

}  // namespace irtouch
