#pragma once
// kestrune --watch ACTION: a station on a production line. It runs until stopped and serves each
// controller once as it is plugged in, on a worker of its own, as --all serves each controller;
// which controller is a new unit is the UnitTracker's to say (link/unit_tracker.h). Each unit's
// lines are marked with its port; when it is done, a line says how it ended (and its next step),
// and the station log (--log) gets its line. A log that cannot be written stops the station
// from taking another unit, and says why. Ctrl+C (SIGINT, SIGTERM) stops taking units and ends
// the running ones at their next safe point; a summary of the units served ends the run.

#include "composition/station_board.h"
#include "composition/station_loop.h"
#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"
#include "updater/app/updater_command.h"

namespace irtouch {

// Needs a Qt event loop on the calling thread's behalf (a QCoreApplication), through which the
// watcher tells of controllers that leave; the ports are looked at after every change and at
// least once a second. The exit status: as --all's for the units served (0 for none), or
// 128 + the signal when the stop cut a unit short; 1 when the log failed or the watching could
// not be set up.
// `observer`, when given, is told of every unit as it comes, works and ends (the station's
// window).
// `labels`, when given (--unit -), name each unit; a unit without one is not served.
int RunStationWatch(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                    DeviceWatcher& watcher, const UpdaterConsole& console,
                    StationObserver* observer = nullptr, UnitLabels* labels = nullptr);

}  // namespace irtouch
