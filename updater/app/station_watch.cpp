/*
 * Serves controllers one after another or side by side as they are plugged in, and sums up at the
 * end. RunStationWatch opens the log, reads the firmware file if the action needs one, and gives
 * an UpdateStation to RunStationLoop, which calls back into it. Present lists what is attached,
 * Begin returns the work for one unit, and Finish reports and logs its outcome; Unlabelled goes
 * straight from start to Finish. A unit's state lives in m_units from Start to Finish, and only
 * its outcome is kept for the summary.
 */
#include "updater/app/station_watch.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "composition/station_loop.h"
#include "composition/station_log.h"
#include "platform/port_filter.h"
#include "platform/printable_text.h"
#include "updater/app/action_log.h"
#include "updater/app/action_report.h"
#include "updater/app/controller_session.h"
#include "updater/app/fleet.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// Lines of several units, each whole and marked with its unit's port.
class StationLines {
public:
    // Keeps a reference, so the console must outlive this object.
    explicit StationLines(const UpdaterConsole& console) : m_console(console) {}
    void Say(const std::string& port, bool error, std::string_view text) {
        // One lock covers both streams, so lines from several workers do not mix even where out
        // and err show on the same terminal.
        std::lock_guard lock(m_mutex);
        std::FILE* stream = error ? m_console.err : m_console.out;
        std::fprintf(stream, "[%s] %.*s\n", port.c_str(), static_cast<int>(text.size()), text.data());
        std::fflush(stream);
    }
    void Say(std::string_view text) {
        std::lock_guard lock(m_mutex);
        std::fprintf(m_console.out, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(m_console.out);
    }

private:
    const UpdaterConsole& m_console;
    std::mutex m_mutex;
};

// A unit's transfer as the station's observer sees it.
class ObservedProgress final : public ProcedureView {
public:
    ObservedProgress(StationObserver& observer, const std::string& port)
        : m_observer(observer), m_port(port) {}
    void SetProgressRange(uint16_t high) override {
        // Kept because a later position comes without its total; until a range is set, positions
        // are not passed on.
        m_total = high;
        m_observer.Progress(m_port, 0, high);
    }
    void SetProgressPosition(uint16_t position) override {
        if (m_total != 0) m_observer.Progress(m_port, position, m_total);
    }

private:
    StationObserver& m_observer;
    const std::string m_port;
    uint16_t m_total = 0;
};

// A controller that was written but did not return counts as Error for the observer, not as Fail,
// so the two stay apart on its display.
UnitResult UnitResultOf(FleetResult result) {
    switch (result) {
        case FleetResult::Ok: return UnitResult::Pass;
        case FleetResult::Failed: return UnitResult::Fail;
        case FleetResult::NoReturn: break;
    }
    return UnitResult::Error;
}

// The action on each unit, its line when it is done and its line in the station log.
class UpdateStation final : public StationWork {
public:
    // Apart from m_configured, what is passed in is held by reference or pointer and must outlive
    // the station. RunStationWatch declares lines, log and file before it for that reason.
    UpdateStation(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                  const UpdaterConsole& console, StationLines& lines, StationLog& log,
                  const std::optional<ReadFirmware>& file, StationObserver* observer)
        : m_command(command), m_platform(platform), m_lister(lister), m_console(console),
          m_lines(lines), m_log(log), m_file(file), m_observer(observer),
          m_configured(ConfiguredAndSaid(command, console.err)) {}

    std::map<std::string, UnitTracker::Final> Present() override {
        // Start looks units up in these rows, so a look must come before the Begin or Unlabelled
        // for a port it found.
        m_rows = ListControllers(m_platform, m_configured);
        std::map<std::string, UnitTracker::Final> present;
        for (const ControllerRow& row : m_rows)
            present[row.port] = {
                HidInterfacePath(row.attributes.vendorId, row.attributes.productId, ""), row.plug};
        return present;
    }

    // Registers and announces the unit at once, but leaves the action itself to the returned
    // function. That function holds a reference to the unit's entry in m_units, so Finish, which
    // erases the entry, may be called only after it has returned.
    std::function<void()> Begin(std::size_t number, const std::string& port,
                                const std::optional<std::string>& label) override {
        Unit& unit = Start(number, port, label);
        m_lines.Say(port, false, "unit " + std::to_string(number) + " plugged in: " +
                                     PrintableText(unit.row.instanceId) +
                                     (label ? ", label " + *label : std::string()));
        return [this, &unit] {
            // Narrows both the platform and the lister to this unit's port, so that the action
            // deals with its own controller while others are attached. Both live on the stack of
            // this call, as does the progress view, and last until ServeController returns.
            PortFilteredPlatform atPort(m_platform, unit.row.port);
            PortFilteredLister listerAtPort(m_lister, atPort);
            std::optional<ObservedProgress> progress;
            if (m_observer != nullptr) progress.emplace(*m_observer, unit.row.port);
            unit.outcome = ServeController(
                m_command, unit.row, atPort, listerAtPort, m_console,
                m_file ? &*m_file : nullptr,
                [this, &unit](bool error, std::string_view text) {
                    // Runs during the unit's action, so with several workers the observer can be
                    // told things by more than one at a time. The call to it is made after Say has
                    // released the lock on the lines.
                    m_lines.Say(unit.row.port, error, text);
                    if (m_observer != nullptr)
                        m_observer->Said(unit.row.port, PrintableText(text));
                },
                progress ? &*progress : nullptr);
        };
    }

    // Fills in by hand the outcome that ServeController would have given, then finishes the unit
    // at once, with no work to run. The unit still counts in the summary as a failed one and gets
    // its line in the log.
    bool Unlabelled(std::size_t number, const std::string& port) override {
        Unit& unit = Start(number, port, std::nullopt);
        m_lines.Say(port, true, "unit " + std::to_string(number) +
                                    " has no label: it is not served. Pull it out, scan its "
                                    "label, and plug it in again");
        unit.outcome.port = port;
        unit.outcome.controller = IdentityOf(unit.row);
        unit.outcome.result = FleetResult::Failed;
        unit.outcome.message = "no unit label was scanned for it";
        unit.outcome.state = StateWord(DeviceKind::Touchscreen);
        unit.outcome.next = "pull it out, scan its label, and plug it in again";
        // The observer is therefore shown Error, although the outcome in the log and the table is
        // Failed.
        unit.served = false;
        return Finish(number, port);
    }

    // Expects a number that Start has registered and whose work is over; an unknown number would
    // make operator[] add a blank unit and report that.
    bool Finish(std::size_t number, const std::string& port) override {
        Unit& unit = m_units[number];
        // Must come before the report is filled, which takes a copy of the run.
        EndRun(unit.run, unit.start);
        const FleetOutcome& outcome = unit.outcome;
        const bool ok = outcome.result == FleetResult::Ok;
        std::string said = "unit " + std::to_string(number) + " " + ResultWord(outcome.result);
        if (!ok && !outcome.message.empty()) said += ": " + outcome.message;
        // Only a success goes to standard output; other results, and the next step, go to standard
        // error.
        m_lines.Say(port, !ok, said);
        if (!outcome.next.empty()) m_lines.Say(port, true, "next: " + outcome.next);
        if (m_observer != nullptr)
            m_observer->Ended(port, unit.served ? UnitResultOf(outcome.result) : UnitResult::Error,
                              ok ? std::string() : PrintableText(outcome.message));
        FleetReport report;
        report.run = unit.run;
        report.outcomes = {outcome};
        report.firmwarePath = m_file ? m_command.file : std::string();
        report.firmware = m_file;
        const bool logged = WriteActionLog(m_log, report, m_console.err);
        // Kept even when the log could not be written, so that the closing summary still counts
        // the unit.
        m_served.push_back(outcome);
        // Comes last because unit and outcome refer into this entry; the report and m_served hold
        // copies.
        m_units.erase(number);
        return logged;
    }

    // In the order the units finished, which need not be the order of their numbers.
    const std::vector<FleetOutcome>& Served() const { return m_served; }

private:
    struct Unit;
    // The unit found at `port`, as the last look listed it, its run begun.
    Unit& Start(std::size_t number, const std::string& port,
                const std::optional<std::string>& label) {
        // Adds the entry, so each unit needs a number not in use: a repeated one would take over
        // the state of a unit still being served.
        Unit& unit = m_units[number];
        // There is no break: should two rows share a port, the last one wins, as it does in
        // Present's map.
        for (const ControllerRow& row : m_rows)
            if (row.port == port) unit.row = row;
        StationLabels labels = m_command.labels;
        // Replaces the unit label for this unit alone, in a copy; without a scanned label it is
        // cleared, while the rest of the command's labels stay.
        labels.unit = label;
        unit.run = BeginRun("kestrune", m_command.toolVersion, ActionWord(m_command.action),
                            std::move(labels));
        unit.start = Clock::now();
        if (m_observer != nullptr) {
            // The serial number names the unit, or its instance id if it has none. With label A17
            // and serial 0042 the observer gets "A17  0042".
            std::string who = PrintableText(unit.row.serial.value_or(unit.row.instanceId));
            if (label) who = *label + "  " + who;
            m_observer->Began(port, number, who);
        }
        return unit;
    }

    struct Unit {
        ControllerRow row;
        RunProvenance run;
        Clock::time_point start;
        FleetOutcome outcome;
        bool served = true;  // false: not served, for want of a label
    };

    const UpdaterCommand& m_command;
    HidPlatform& m_platform;
    DeviceLister& m_lister;
    const UpdaterConsole& m_console;
    StationLines& m_lines;
    StationLog& m_log;
    const std::optional<ReadFirmware>& m_file;
    StationObserver* const m_observer;
    const ConfiguredDevice m_configured;
    // No lock guards m_rows, m_units or m_served: the station's methods must be called from one
    // thread, and a worker touches only its own Unit.
    std::vector<ControllerRow> m_rows;  // as the last look found them
    // A map's elements stay where they are while others come and go, so that each worker
    // holds its own unit.
    std::map<std::size_t, Unit> m_units;
    std::vector<FleetOutcome> m_served;
};

}  // namespace

int RunStationWatch(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                    DeviceWatcher& watcher, const UpdaterConsole& console,
                    StationObserver* observer, UnitLabels* labels) {
    StationLines lines(console);
    StationLog log(command.logPath);
    // Opened before any controller is touched, so a log that cannot be opened stops the run with
    // no unit served.
    if (!OpenActionLog(log, console.err)) return kExitFailure;
    // The file is read once for the whole shift: every unit gets the same bytes, and the log
    // names them alike. Without it no unit could be served, so the station does not start.
    std::optional<ReadFirmware> file;
    // Connect and Default go on with no file, and their reports then carry an empty firmware path.
    if (command.action == UpdaterAction::Download || command.action == UpdaterAction::Erase) {
        file = ReadFirmwareOnce(command, platform, console.err, /*sayFailure=*/true);
        if (!file) {
            std::fputs("kestrune: the station takes no unit without its firmware file: put right "
                       "what is said above, then start it again\n",
                       console.err);
            return kExitFailure;
        }
    }
    UpdateStation station(command, platform, lister, console, lines, log, file, observer);
    lines.Say(std::string("Waiting for controllers: each one plugged in is served once (") +
              ActionWord(command.action) + "); Ctrl+C stops");
    // Blocks until the station is stopped or fails; what it returns says which, and the summary
    // below relies on no unit being served any more.
    const StationEnd end = RunStationLoop(
        station, watcher, console.stopSignal, [&](std::string_view text) { lines.Say(text); },
        labels);
    // Ends the run here without a summary.
    if (!end.error.empty()) {
        std::fprintf(console.err, "kestrune: %s\n", end.error.c_str());
        return kExitFailure;
    }
    const std::vector<FleetOutcome>& served = station.Served();
    std::size_t ok = 0;
    // With 5 units served and 4 of them ok, the line below reads "Served 5 units: 4 ok, 1 not"; a
    // controller that did not return is among the "not".
    for (const FleetOutcome& outcome : served) ok += outcome.result == FleetResult::Ok ? 1 : 0;
    if (!served.empty()) std::fputs(FleetTable(served).c_str(), console.out);
    lines.Say("Served " + std::to_string(served.size()) + " units: " + std::to_string(ok) +
              " ok, " + std::to_string(served.size() - ok) + " not");
    // The order sets which status wins: a unit cut short comes before a failed log, and that
    // before the units' own results. SIGINT, signal 2, gives 130.
    if (end.cutShort) return 128 + end.stopSignal;
    if (end.logFailed) return kExitFailure;
    return served.empty() ? kExitSuccess : FleetExitStatus(served);
}

}  // namespace irtouch
