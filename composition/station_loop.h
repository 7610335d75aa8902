#pragma once
// The loop of a station on a production line (kestrune --watch, orvanta --watch --check): it
// runs until stopped and serves each controller once as it is plugged in, each unit on a worker
// of its own; which controller is a new unit is the UnitTracker's to say (link/unit_tracker.h).
// What serving a unit means, what is said of it and how it is logged is the program's: the loop
// asks it through StationWork.
//
// A log line that cannot be written stops the station from taking another unit (a unit served
// but not logged must be seen); a stop signal stops it too, and the units being served end at
// their own next safe point (they look at the same signal).

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/unit_tracker.h"
#include "platform/device_watcher.h"

namespace irtouch {

class StationWork {
public:
    virtual ~StationWork() = default;
    // The controllers plugged in now, by port: the start of their interface's name as the
    // watcher gives it (HidInterfacePath with their ids and no instance), and which plugging-in
    // each is (HidLocation::plug).
    virtual std::map<std::string, UnitTracker::Final> Present() = 0;
    // On the station's thread, as unit `number` (from 1) is found at `port`, with its label when
    // labels are read (UnitLabels): what its worker runs to serve it.
    virtual std::function<void()> Begin(std::size_t number, const std::string& port,
                                        const std::optional<std::string>& label) = 0;
    // On the station's thread: unit `number` at `port` has no label where labels are asked for,
    // and is not served; says so and logs it. False when its line could not be logged.
    virtual bool Unlabelled(std::size_t number, const std::string& port) = 0;
    // On the station's thread, once that has returned: says how the unit ended and logs it.
    // False when its line could not be logged.
    virtual bool Finish(std::size_t number, const std::string& port) = 0;
};

// The units' labels as an operator scans them (--unit -): a barcode scanner types one line a
// unit. Each label goes to the next unit that arrives, in the order scanned; a label scanned
// before its unit waits for it. The lines are read on a thread of their own, which may wait on
// the input for as long as the program runs; a line that is no label (empty, control characters,
// longer than 256 bytes) is set aside and said.
class UnitLabels {
public:
    // Starts reading `input`, which must stay open while the program runs.
    explicit UnitLabels(std::FILE* input);
    ~UnitLabels();
    UnitLabels(const UnitLabels&) = delete;
    UnitLabels& operator=(const UnitLabels&) = delete;

    // The oldest label not taken yet; none when none waits.
    std::optional<std::string> Take();
    // Lines read since the last call that were no label, as printable text.
    std::vector<std::string> TakeRefused();
    // The input has ended: no label comes any more.
    bool Ended() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

struct StationEnd {
    int stopSignal = 0;      // the signal that stopped it; 0 when a log line stopped it
    bool cutShort = false;   // a unit was being served when the stop came
    bool logFailed = false;  // a unit's line could not be logged
    std::size_t served = 0;  // units served and finished
    std::string error;       // the watching could not be set up; nothing was served
};

// Needs a QCoreApplication on the calling thread, whose event loop carries the watcher's
// changes; the ports are looked at after every change and at least once a second. `say` prints a
// line of the station's own.
// `labels`, when given: each unit is served only with a label of its own.
StationEnd RunStationLoop(StationWork& work, DeviceWatcher& watcher,
                          const std::function<int()>& stopSignal,
                          const std::function<void(std::string_view)>& say,
                          UnitLabels* labels = nullptr);

}  // namespace irtouch
