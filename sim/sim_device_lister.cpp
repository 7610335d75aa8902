#include "sim/sim_device_lister.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace irtouch::sim {

bool SimDeviceLister::ListDevices(std::vector<DeviceEntry>& out) {
    out.clear();
    const std::size_t count = m_bus.ControllerCount();
    for (std::size_t index = 0; index < count; ++index) {
        if (!m_bus.IsAttached(index)) continue;
        UsbIdentity identity;
        // Controllers are never removed from a bus, so the index stays valid; the identity is
        // read under the bus's lock because a transfer may be switching the controller's mode.
        if (!m_bus.Inspect(index, [&](const SimController& c) { identity = c.Identity(); }))
            continue;
        out.push_back({InstanceId(identity, m_bus.PortOf(index)), true});
    }
    return true;
}

}  // namespace irtouch::sim
