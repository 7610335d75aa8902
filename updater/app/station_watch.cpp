#include "updater/app/station_watch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "composition/station_log.h"
#include "link/unit_tracker.h"
#include "platform/port_filter.h"
#include "platform/printable_text.h"
#include "updater/app/action_log.h"
#include "updater/app/action_report.h"
#include "updater/app/controller_session.h"
#include "updater/app/fleet.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// One unit: the controller at a port, served on a thread of its own.
struct Unit {
    std::size_t number = 0;  // counted from 1 in the order the units arrived
    ControllerRow row;
    RunProvenance run;
    Clock::time_point start;
    FleetOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker;
};

// Lines of several units, each whole and marked with its unit's port.
class StationLines {
public:
    explicit StationLines(const UpdaterConsole& console) : m_console(console) {}
    void Say(const std::string& port, bool error, std::string_view text) {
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
    void Error(std::string_view text) {
        std::lock_guard lock(m_mutex);
        std::fprintf(m_console.err, "kestrune: %.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(m_console.err);
    }

private:
    const UpdaterConsole& m_console;
    std::mutex m_mutex;
};

std::set<std::string> PortsOf(const std::vector<ControllerRow>& rows) {
    std::set<std::string> ports;
    for (const ControllerRow& row : rows) ports.insert(row.port);
    return ports;
}

// The start of the name the watcher gives the interface of the controller at `port` (its ids),
// which a removal of that controller names; none when the port is empty.
std::optional<std::string> FinalInterface(const std::vector<ControllerRow>& rows,
                                          const std::string& port) {
    for (const ControllerRow& row : rows)
        if (row.port == port)
            return HidInterfacePath(row.attributes.vendorId, row.attributes.productId, "");
    return std::nullopt;
}

}  // namespace

int RunStationWatch(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                    DeviceWatcher& watcher, const UpdaterConsole& console) {
    StationLines lines(console);
    StationLog log(command.logPath);
    if (!OpenActionLog(log, console.err)) return kExitFailure;
    const ConfiguredDevice configured = ConfiguredAndSaid(command, console.err);
    // The file is read once for the whole shift: every unit gets the same bytes, and the log
    // names them alike.
    std::optional<ReadFirmware> file;
    if (command.action == UpdaterAction::Download || command.action == UpdaterAction::Erase)
        file = ReadFirmwareOnce(command, platform, console.err);

    UnitTracker tracker;
    bool changed = true;
    std::string error;
    const bool watching = watcher.Watch(
        [&](const WatchedChange& change) {
            if (change.change == DeviceChange::RemoveComplete && !change.port.empty())
                tracker.Removed(change.port, change.interfacePath);
            changed = true;
        },
        error);
    if (!watching) {
        lines.Error("cannot watch for controllers: " + PrintableText(error));
        return kExitFailure;
    }
    // Wakes the loop below at least every tenth of a second, to look for finished units and a
    // stop; the ports are looked at after every change and at least once a second.
    QTimer tick;
    tick.start(100);
    lines.Say(std::string("Waiting for controllers: each one plugged in is served once (") +
              ActionWord(command.action) + "); Ctrl+C stops");

    std::list<Unit> units;
    std::vector<FleetOutcome> served;
    std::size_t arrived = 0;
    int stopSignal = 0;
    bool cutShort = false;
    bool logFailed = false;
    Clock::time_point lastLook{};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (stopSignal == 0 && console.stopSignal) {
            stopSignal = console.stopSignal();
            if (stopSignal != 0 && !units.empty()) {
                cutShort = true;
                lines.Say("Stopping: no new unit is taken; the units being served stop at their "
                          "next safe point");
            }
        }
        // Units that are done. What their own mode switches changed was posted to this thread
        // before they ended, and is taken first, so that none of it is taken for a unit pulled
        // out after its service (one told later still names the unit's other mode). Only the
        // units found done before that are taken now: one that ends meanwhile waits for the next
        // round.
        std::vector<std::list<Unit>::iterator> ended;
        for (auto it = units.begin(); it != units.end(); ++it)
            if (it->done.load()) ended.push_back(it);
        if (!ended.empty()) QCoreApplication::sendPostedEvents();
        for (const auto it : ended) {
            it->worker.join();
            Unit& unit = *it;
            EndRun(unit.run, unit.start);
            const FleetOutcome& outcome = unit.outcome;
            std::string said = "unit " + std::to_string(unit.number) + " " +
                               ResultWord(outcome.result);
            if (outcome.result != FleetResult::Ok && !outcome.message.empty())
                said += ": " + outcome.message;
            lines.Say(outcome.port, outcome.result != FleetResult::Ok, said);
            if (!outcome.next.empty()) lines.Say(outcome.port, true, "next: " + outcome.next);
            // The port's state is settled before the unit is logged, so that whoever acts on its
            // line (pulls it out, plugs in the next) finds the station ready for the next unit.
            tracker.Finished(outcome.port, FinalInterface(ListControllers(platform, configured),
                                                          outcome.port));
            FleetReport report;
            report.run = unit.run;
            report.outcomes = {outcome};
            report.firmwarePath = file ? command.file : std::string();
            report.firmware = file;
            if (!WriteActionLog(log, report, console.err) && !logFailed) {
                logFailed = true;
                lines.Error("the station takes no more units: the last one is not in its log");
            }
            served.push_back(outcome);
            units.erase(it);
        }
        const bool taking = stopSignal == 0 && !logFailed;
        if (!taking && units.empty()) break;
        if (!taking) continue;

        const Clock::time_point now = Clock::now();
        if (!changed && now - lastLook < std::chrono::seconds(1)) continue;
        changed = false;
        lastLook = now;
        const std::vector<ControllerRow> rows = ListControllers(platform, configured);
        for (const std::string& port : tracker.Look(PortsOf(rows))) {
            Unit& unit = units.emplace_back();
            unit.number = ++arrived;
            for (const ControllerRow& row : rows)
                if (row.port == port) unit.row = row;
            unit.run = BeginRun("kestrune", command.toolVersion, ActionWord(command.action),
                                command.labels);
            unit.start = Clock::now();
            lines.Say(port, false, "unit " + std::to_string(unit.number) + " plugged in: " +
                                       PrintableText(unit.row.instanceId));
            unit.worker = std::thread([&, &unit = unit] {
                PortFilteredPlatform atPort(platform, unit.row.port);
                PortFilteredLister listerAtPort(lister, atPort);
                unit.outcome = ServeController(
                    command, unit.row, atPort, listerAtPort, console, file ? &*file : nullptr,
                    [&](bool isError, std::string_view text) {
                        lines.Say(unit.row.port, isError, text);
                    },
                    nullptr);
                unit.done.store(true);
            });
        }
    }
    watcher.Stop();

    std::size_t ok = 0;
    for (const FleetOutcome& outcome : served) ok += outcome.result == FleetResult::Ok ? 1 : 0;
    if (!served.empty()) std::fputs(FleetTable(served).c_str(), console.out);
    lines.Say("Served " + std::to_string(served.size()) + " units: " + std::to_string(ok) +
              " ok, " + std::to_string(served.size() - ok) + " not");
    if (cutShort) return 128 + stopSignal;
    if (logFailed) return kExitFailure;
    return served.empty() ? kExitSuccess : FleetExitStatus(served);
}

}  // namespace irtouch
