#pragma once
// The device watcher of `--simulate`: the simulated bus's arrivals and removals, handed to the
// thread that called Start the way a real watcher hands the operating system's.
//
// Controller N is `\\?\HID#Vid_%04x&Pid_%04x#SIM<N>` with the identity it has when the change
// happens (its download identity while in download mode, so a mode switch is the removal of one
// name and the arrival of another); N is the index in its bus path "sim:N", so a removal names
// what the arrival before it named, and the name matches the device lister's SIM<N>.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/device_watcher.h"
#include "sim/sim_bus.h"
#include "sim/sim_controller.h"

namespace irtouch {
class QueuedCall;
}

namespace irtouch::sim {

// The interface name of the controller at `port` while it has `identity`.
std::string SimInterfacePath(const UsbIdentity& identity, const std::string& port);

class SimDeviceWatcher final : public DeviceWatcher {
public:
    // The bus must outlive the watcher. The watcher takes the bus's one listener while started,
    // so a bus has at most one started watcher.
    explicit SimDeviceWatcher(SimBus& bus);
    ~SimDeviceWatcher() override;
    SimDeviceWatcher(const SimDeviceWatcher&) = delete;
    SimDeviceWatcher& operator=(const SimDeviceWatcher&) = delete;

    // Needs a Qt event loop on the calling thread, to which every change is posted; the handler
    // never runs on the thread that changed the bus, so it may call the bus freely.
    // Every change carries the controller's port, removals included.
    bool Watch(ChangeHandler handler, std::string& error) override;
    void Stop() override;

private:
    SimBus& m_bus;
    // Made on the thread that called Start; the bus's threads post the changes to it.
    std::unique_ptr<QueuedCall> m_calls;
};

}  // namespace irtouch::sim
