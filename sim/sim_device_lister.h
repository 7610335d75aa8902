#pragma once
// The device lister of `--simulate`: the simulated bus's attached controllers as USB devices, so
// that the census finds a simulated controller as it would a real one.
//
// A controller appears as `USB\VID_%04X&PID_%04X\<port>` with the identity it currently has (its
// download identity while in download mode), in the bus's order; its port belongs to its place on
// the bus, so a controller keeps its name across a detach and a re-attach.

#include <vector>

#include "platform/device_lister.h"
#include "sim/sim_bus.h"

namespace irtouch::sim {

class SimDeviceLister final : public DeviceLister {
public:
    // The bus must outlive the lister.
    explicit SimDeviceLister(const SimBus& bus) : m_bus(bus) {}

    // Never fails: the simulated bus always knows its controllers.
    bool ListDevices(std::vector<DeviceEntry>& out) override;

private:
    const SimBus& m_bus;
};

}  // namespace irtouch::sim
