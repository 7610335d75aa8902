#pragma once
// kestrune on every attached controller: --list, and --all ACTION, which runs the action on each
// controller at once, each with a worker and a channel of its own, and ends with a summary.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QJsonObject>

#include "composition/run_report.h"
#include "link/controller_ports.h"
#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/action_report.h"
#include "updater/app/controller_session.h"
#include "updater/app/updater_command.h"
#include "updater/firmware/controller_list.h"
#include "updater/firmware/device_status.h"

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

// The device the settings file configures, said on `err` where it changes what is seen.
ConfiguredDevice ConfiguredAndSaid(const UpdaterCommand& command, std::FILE* err);
// A controller as it was listed, as the reports name it.
AttachedController IdentityOf(const ControllerRow& row);

// Runs command.action on the controller listed as `row`, through a platform and lister that
// show its port only: its lines go to `line` (error: a line of its standard error), its
// transfer's progress to `progress` (null: progress lines). How it ended, with its port, its
// identity as listed and the time it took.
FleetOutcome ServeController(const UpdaterCommand& command, const ControllerRow& row,
                             HidPlatform& atPort, DeviceLister& atPortLister,
                             const UpdaterConsole& console, const ReadFirmware* file,
                             const std::function<void(bool error, std::string_view line)>& line,
                             ProcedureView* progress);

// Runs command.action (connect, download, erase or default) on every attached controller. On a
// terminal (`console.terminal`, and no --json) one row per controller is redrawn below the lines
// they print; otherwise each line is prefixed with its controller's port. With the report on
// standard output (--json or --json -) the lines and the table go to standard error.
int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console);

}  // namespace irtouch
