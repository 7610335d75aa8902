#pragma once
// An action of kestrune's command line on the one controller a platform shows: it says on the
// console what it does, as a person at a terminal reads it, and returns how it ended.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/updater_command.h"
#include "updater/firmware/firmware_header.h"

namespace irtouch {

// The firmware file as it was read once for several controllers: each is sent these very bytes,
// so a file changed during the run cannot reach some controllers and not others, and its
// information is shown once rather than once a controller.
struct ReadFirmware {
    std::vector<uint8_t> bytes;
    std::string infoText;  // the information box's text as shown; empty for a file without one
    std::optional<FirmwareHeader> header;  // its header's fields; none for a plain image
};

// Reads the file of a --download or --erase once and shows its information on `err`; empty when
// it does not load, with nothing said unless `sayFailure` (then why, on `err`, as one
// controller's run says it): otherwise each controller's run says why for itself. With no `err`
// the information is left for the action to show where it shows it for one controller.
std::optional<ReadFirmware> ReadFirmwareOnce(const UpdaterCommand& command, HidPlatform& platform,
                                             std::FILE* err, bool sayFailure = false);

// Runs command.action (anything but List and None) on the controller the platform shows: the
// whole bus for a single controller, one port's for a controller of --all or --device. `file`:
// the firmware file already read, or null to read it here.
ActionResult RunOnController(const UpdaterCommand& command, HidPlatform& platform,
                             DeviceLister& lister, const UpdaterConsole& console,
                             const ReadFirmware* file = nullptr);

}  // namespace irtouch
