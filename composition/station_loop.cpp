#include "composition/station_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "composition/run_report.h"

#include "platform/printable_text.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

struct Unit {
    std::size_t number = 0;
    std::string port;
    std::atomic<bool> done{false};
    std::thread worker;
};

}  // namespace

struct UnitLabels::Shared {
    std::mutex mutex;
    std::deque<std::string> labels;
    std::vector<std::string> refused;
    bool ended = false;
};

UnitLabels::UnitLabels(std::FILE* input) : m_shared(std::make_shared<Shared>()) {
    std::thread([shared = m_shared, input] {
        std::string line;
        for (int c; (c = std::fgetc(input)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            // A scanner may end its line with CR LF.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::lock_guard lock(shared->mutex);
            if (IsLabel(line))
                shared->labels.push_back(line);
            else
                shared->refused.push_back(PrintableText(line));
            line.clear();
        }
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
    }).detach();
}

UnitLabels::~UnitLabels() = default;

bool UnitLabels::Ended() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->ended;
}

std::optional<std::string> UnitLabels::Take() {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->labels.empty()) return std::nullopt;
    std::string label = std::move(m_shared->labels.front());
    m_shared->labels.pop_front();
    return label;
}

std::vector<std::string> UnitLabels::TakeRefused() {
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->refused, {});
}

StationEnd RunStationLoop(StationWork& work, DeviceWatcher& watcher,
                          const std::function<int()>& stopSignal,
                          const std::function<void(std::string_view)>& say, UnitLabels* labels) {
    StationEnd end;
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
        end.error = "cannot watch for controllers: " + PrintableText(error);
        return end;
    }
    // Wakes the loop at least every tenth of a second, to look for finished units and a stop.
    QTimer tick;
    tick.start(100);

    std::list<Unit> units;
    std::size_t arrived = 0;
    Clock::time_point lastLook{};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (end.stopSignal == 0 && stopSignal) {
            end.stopSignal = stopSignal();
            if (end.stopSignal != 0 && !units.empty()) {
                end.cutShort = true;
                say("Stopping: no new unit is taken; the units being served stop at their next "
                    "safe point");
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
            // The port's state is settled before the unit is logged, so that whoever acts on its
            // line (pulls it out, plugs in the next) finds the station ready for the next unit.
            const std::map<std::string, UnitTracker::Final> present = work.Present();
            const auto at = present.find(it->port);
            tracker.Finished(it->port,
                             at == present.end() ? std::nullopt
                                                 : std::optional<UnitTracker::Final>(at->second));
            if (!work.Finish(it->number, it->port) && !end.logFailed) {
                end.logFailed = true;
                say("The station takes no more units: the last one is not in its log");
            }
            ++end.served;
            units.erase(it);
        }
        if (labels != nullptr)
            for (const std::string& line : labels->TakeRefused())
                say("A scanned line that is no label was set aside: \"" + line + "\"");
        const bool taking = end.stopSignal == 0 && !end.logFailed;
        if (!taking && units.empty()) break;
        if (!taking) continue;

        const Clock::time_point now = Clock::now();
        if (!changed && now - lastLook < std::chrono::seconds(1)) continue;
        changed = false;
        lastLook = now;
        const std::map<std::string, UnitTracker::Final> present = work.Present();
        std::map<std::string, std::string> plugs;
        for (const auto& [port, controller] : present) plugs[port] = controller.plug;
        for (const std::string& port : tracker.Look(plugs)) {
            if (end.logFailed) break;
            std::optional<std::string> label;
            if (labels != nullptr) {
                label = labels->Take();
                if (!label) {
                    // Not served: its port waits for it to be pulled out, as after a service.
                    const std::size_t number = ++arrived;
                    tracker.Finished(port, present.at(port));
                    if (!work.Unlabelled(number, port) && !end.logFailed) {
                        end.logFailed = true;
                        say("The station takes no more units: the last one is not in its log");
                    }
                    ++end.served;
                    continue;
                }
            }
            Unit& unit = units.emplace_back();
            unit.number = ++arrived;
            unit.port = port;
            std::function<void()> job = work.Begin(unit.number, port, label);
            unit.worker = std::thread([&unit, job = std::move(job)] {
                job();
                unit.done.store(true);
            });
        }
    }
    watcher.Stop();
    return end;
}

}  // namespace irtouch
