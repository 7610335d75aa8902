#include "updater/app/updater_cli.h"

#include <chrono>
#include <utility>
#include <vector>

#include "composition/station_log.h"
#include "link/controller_ports.h"
#include "updater/app/action_log.h"
#include "updater/app/action_report.h"
#include "updater/app/controller_session.h"
#include "updater/app/fleet.h"

namespace irtouch {

namespace {

// An action on the one controller the platform shows, with the station's record of it: the log
// is opened before the controller is touched, and its line names the controller as it was
// listed then and the firmware file by the very bytes the controller was sent.
int RunOnOneController(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                       const UpdaterConsole& console) {
    // A file's information and the status serve no unit.
    if (command.action == UpdaterAction::Info || command.action == UpdaterAction::Status)
        return RunOnController(command, platform, lister, console).status;
    StationLog log(command.logPath);
    if (!OpenActionLog(log, console.err)) return kExitFailure;

    const auto steadyStart = std::chrono::steady_clock::now();
    FleetReport report;
    report.run = BeginRun("kestrune", command.toolVersion, ActionWord(command.action),
                          command.labels);
    const std::vector<AttachedController> listed =
        ListControllerPorts(platform, ChannelKind::Updater);
    // Read once, without its information, which the action shows as it does for any file; a
    // file that does not load is read again by the action, which says why.
    if (command.action == UpdaterAction::Download || command.action == UpdaterAction::Erase) {
        report.firmwarePath = command.file;
        report.firmware = ReadFirmwareOnce(command, platform, nullptr);
    }
    ActionResult result = RunOnController(command, platform, lister, console,
                                          report.firmware ? &*report.firmware : nullptr);
    EndRun(report.run, steadyStart);

    FleetOutcome& outcome = report.outcomes.emplace_back(OutcomeOf(std::move(result)));
    if (listed.size() == 1) outcome.controller = listed.front();
    outcome.port = !command.port.empty() ? command.port : outcome.controller.port;
    outcome.seconds = report.run.seconds;
    // A unit served but not in the log must not pass for a success.
    if (!WriteActionLog(log, report, console.err) && outcome.status == kExitSuccess)
        return kExitFailure;
    return outcome.status;
}

}  // namespace

int RunUpdaterCommand(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                      const UpdaterConsole& console) {
    if (command.action == UpdaterAction::List) return RunControllerList(command, platform, console);
    if (command.all) return RunOnEveryController(command, platform, lister, console);
    return RunOnOneController(command, platform, lister, console);
}

}  // namespace irtouch
