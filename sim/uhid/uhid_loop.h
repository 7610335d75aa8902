#pragma once
// The event loop of irtouch-uhid: waits on every device's uhid file and on a stop file, hands
// each event to its device and runs what falls due. It reads the steady clock; the devices
// themselves are driven with the times it passes them.

#include <memory>
#include <string>
#include <vector>

#include "sim/uhid/uhid_device.h"

namespace irtouch::sim {

// Runs until `stopFd` is readable (a signal, in the program) or a device fails, then destroys
// every device that is present. Returns true on a stop, false with `error` set on a failure.
bool RunUhidLoop(const std::vector<std::unique_ptr<UhidDevice>>& devices, int stopFd,
                 std::string& error);

}  // namespace irtouch::sim
