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
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/device_watcher.h"

namespace irtouch {

class StationWork {
public:
    virtual ~StationWork() = default;
    // The controllers plugged in now: by port, the start of their interface's name as the
    // watcher gives it (HidInterfacePath with their ids and no instance).
    virtual std::map<std::string, std::string> Present() = 0;
    // On the station's thread, as unit `number` (from 1) is found at `port`: what its worker
    // runs to serve it.
    virtual std::function<void()> Begin(std::size_t number, const std::string& port) = 0;
    // On the station's thread, once that has returned: says how the unit ended and logs it.
    // False when its line could not be logged.
    virtual bool Finish(std::size_t number, const std::string& port) = 0;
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
StationEnd RunStationLoop(StationWork& work, DeviceWatcher& watcher,
                          const std::function<int()>& stopSignal,
                          const std::function<void(std::string_view)>& say);

}  // namespace irtouch
