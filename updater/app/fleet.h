#pragma once
// kestrune on every attached controller: --list, and --all ACTION, which runs the action on each
// controller at once, each with a worker and a channel of its own, and ends with a summary.

#include <optional>
#include <string>
#include <vector>

#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// One line per controller (port, mode, VID:PID, instance ID, kind), or with `command.json` a JSON
// array of objects. Exit 0, also when there is none (said on standard error).
int RunControllerList(const UpdaterCommand& command, HidPlatform& platform,
                      const UpdaterConsole& console);

enum class FleetResult { Ok, Failed, NoReturn };

struct FleetOutcome {
    std::string port;
    FleetResult result = FleetResult::Failed;
    double seconds = 0;
    std::string message;  // the line that says best how it ended
    int status = 0;       // the exit status the action gave for this controller alone
    std::string state;    // "normal", "download", "absent", "several", or "unknown"
    std::string next;     // the step to take for this controller; empty when none is needed
};

// The word for the controllers an action saw last.
const char* StateWord(const std::optional<DeviceKind>& state);

// The exit status for the outcomes: 0 when every one succeeded, 3 when none failed but some
// controller did not come back after its image was written, 1 otherwise; a stop by a signal
// gives 128 + the signal's number, as for one controller.
int FleetExitStatus(const std::vector<FleetOutcome>& outcomes);

// A terminal row cut to fit `columns` without wrapping: at most columns - 1 characters, the end
// replaced by "..." when it is cut, never in the middle of a UTF-8 character.
std::string FitToColumns(std::string row, std::size_t columns);

// The summary as a table for people and as the JSON object for scripts.
std::string FleetTable(const std::vector<FleetOutcome>& outcomes);
std::string FleetJson(const std::vector<FleetOutcome>& outcomes);

// Runs command.action (connect, download, erase or default) on every attached controller. On a
// terminal (`console.terminal`, and no --json) one row per controller is redrawn below the lines
// they print; otherwise each line is prefixed with its controller's port. With --json the lines
// and the table go to standard error and the JSON summary to standard output.
int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console);

}  // namespace irtouch
