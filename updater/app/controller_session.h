#pragma once
// An action of kestrune's command line on the one controller a platform shows: it says on the
// console what it does, as a person at a terminal reads it, and returns how it ended.

#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// Runs command.action (anything but List and None) on the controller the platform shows: the
// whole bus for a single controller, one port's for a controller of --all or --device.
ActionResult RunOnController(const UpdaterCommand& command, HidPlatform& platform,
                             DeviceLister& lister, const UpdaterConsole& console);

}  // namespace irtouch
