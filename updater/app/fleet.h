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
#include "updater/app/controller_session.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// One line per controller (port, mode, VID:PID, instance ID, kind), and with --json the report
// (on standard output in place of the lines, or in its file). Exit 0, also when there is none
// (said on standard error); 1 when the report cannot be written.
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
    AttachedController controller;  // as it was listed when the command began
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

// The run of --all as its report holds it.
struct FleetReport {
    RunProvenance run;
    std::vector<FleetOutcome> outcomes;
    std::string reason;  // why no controller was served; empty when some were
    std::string firmwarePath;  // the file of --download or --erase; empty for other actions
    std::optional<ReadFirmware> firmware;  // its bytes, as every controller got them; none
                                           // when it could not be read
};
QJsonObject FleetJson(const FleetReport& report);
// The word for the whole run: "ok", "no-return" or "failed", as FleetExitStatus decides.
const char* FleetResultWord(const std::vector<FleetOutcome>& outcomes);

// Runs command.action (connect, download, erase or default) on every attached controller. On a
// terminal (`console.terminal`, and no --json) one row per controller is redrawn below the lines
// they print; otherwise each line is prefixed with its controller's port. With the report on
// standard output (--json or --json -) the lines and the table go to standard error.
int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console);

}  // namespace irtouch
