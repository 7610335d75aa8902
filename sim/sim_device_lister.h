#pragma once
// The device lister of `--simulate`: the simulated bus's attached controllers as USB devices, so
// that the census finds a simulated controller as it would a real one.
//
// Controller N appears as `USB\VID_%04X&PID_%04X\SIM<N>` with the identity it currently has (its
// download identity while in download mode), in the bus's order; N is the index in its bus path
// "sim:N", so a controller keeps its name across a detach and a re-attach.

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
