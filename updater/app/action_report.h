#pragma once
// What an action of kestrune on a controller gives: how it ended for each controller, the exit
// status of them all, and the report of --all (--json) made from them, in the words of
// docs/report-format.md. The summary for people, the report and the station log are all made
// from these outcomes.

#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "composition/run_report.h"
#include "link/controller_ports.h"
#include "updater/app/controller_session.h"
#include "updater/app/updater_command.h"

namespace irtouch {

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

// The action as a report names it: "connect", "download", "erase", "default", "list"...
const char* ActionWord(UpdaterAction action);
// A controller's result as a report names it: "ok", "failed" or "no-return".
const char* ResultWord(FleetResult result);

// How an action on one controller ended, as the summary and the reports hold it; the port, the
// controller and the time it took are the caller's to fill in.
FleetOutcome OutcomeOf(ActionResult result);

// The exit status for the outcomes: 0 when every one succeeded, 3 when none failed but some
// controller did not come back after its image was written, 1 otherwise; a stop by a signal
// gives 128 + the signal's number, as for one controller.
int FleetExitStatus(const std::vector<FleetOutcome>& outcomes);

// The run of an action as its report holds it: --all's, or one controller's for the station log.
struct FleetReport {
    RunProvenance run;
    std::vector<FleetOutcome> outcomes;
    std::string reason;  // why no controller was served; empty when some were
    std::string firmwarePath;  // the file of --download or --erase; empty for other actions
    std::optional<ReadFirmware> firmware;  // its bytes, as every controller got them; none
                                           // when it could not be read
};
QJsonObject FleetJson(const FleetReport& report);
// The file of --download or --erase as the report and the station log name it: "file", "bytes",
// "sha256" and "header", the last three null when it could not be read.
QJsonObject FirmwareJson(const std::string& path, const std::optional<ReadFirmware>& read);
// The word for the whole run: "ok", "no-return" or "failed", as FleetExitStatus decides.
const char* FleetResultWord(const std::vector<FleetOutcome>& outcomes);

}  // namespace irtouch
