#pragma once
// kestrune on every attached controller: --list, and --all ACTION, which runs the action on each
// controller at once, each with a worker and a channel of its own, and ends with a summary.

#include <optional>
#include <string>
#include <vector>

#include <QJsonObject>

#include "composition/run_report.h"
#include "link/controller_ports.h"
#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/action_report.h"
#include "updater/app/controller_session.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// One line per controller (port, mode, VID:PID, instance ID, kind), and with --json the report
// (on standard output in place of the lines, or in its file). Exit 0, also when there is none
// (said on standard error); 1 when the report cannot be written.
int RunControllerList(const UpdaterCommand& command, HidPlatform& platform,
                      const UpdaterConsole& console);

// A terminal row cut to fit `columns` without wrapping: at most columns - 1 characters, the end
// replaced by "..." when it is cut, never in the middle of a UTF-8 character.
std::string FitToColumns(std::string row, std::size_t columns);

// The summary as a table for people and as the JSON object for scripts.
std::string FleetTable(const std::vector<FleetOutcome>& outcomes);

// Runs command.action (connect, download, erase or default) on every attached controller. On a
// terminal (`console.terminal`, and no --json) one row per controller is redrawn below the lines
// they print; otherwise each line is prefixed with its controller's port. With the report on
// standard output (--json or --json -) the lines and the table go to standard error.
int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console);

}  // namespace irtouch
