#include "sim/sim_device_watcher.h"

#include <QAbstractEventDispatcher>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/queued_call.h"

namespace irtouch::sim {

std::string SimInterfacePath(const UsbIdentity& identity, const std::string& port) {
    return HidInterfacePath(identity.vendorId, identity.productId, port);
}

SimDeviceWatcher::SimDeviceWatcher(SimBus& bus) : m_bus(bus) {}

SimDeviceWatcher::~SimDeviceWatcher() { Stop(); }

bool SimDeviceWatcher::Watch(ChangeHandler handler, std::string& error) {
    if (m_calls != nullptr) {
        error = "the device watcher is already running";
        return false;
    }
    // Posted changes would wait forever on a thread without an event loop.
    if (QAbstractEventDispatcher::instance() == nullptr) {
        error = "device changes cannot be watched: this thread runs no Qt event loop";
        return false;
    }
    m_calls = std::make_unique<QueuedCall>();
    QueuedCall* calls = m_calls.get();
    // Every posted change holds the handler, so that a handler that stops or destroys the
    // watcher does not destroy the function that is running.
    auto shared = std::make_shared<const ChangeHandler>(std::move(handler));
    // The interface name is made from the identity that the bus took at the change: by the time
    // the window hears of it, a mode switch may have changed the controller's identity, and a
    // removal must name the interface that the matching arrival named.
    SimBus& bus = m_bus;
    m_bus.SetListener([calls, shared, &bus](BusEvent event, const std::string& busPath,
                                      const UsbIdentity& identity) {
        const std::optional<std::size_t> index = SimBus::IndexOf(busPath);
        if (!index) return;
        const DeviceChange change =
            event == BusEvent::Arrival ? DeviceChange::Arrival : DeviceChange::RemoveComplete;
        std::string port = bus.PortOf(*index);
        WatchedChange watched{change, SimInterfacePath(identity, port), std::move(port)};
        calls->Post([shared, watched = std::move(watched)] { (*shared)(watched); });
    });
    return true;
}

void SimDeviceWatcher::Stop() {
    if (m_calls == nullptr) return;
    // Waits for a notification in progress on another thread, so that no bus thread posts once
    // the queued call is gone; the changes still queued are dropped with it.
    m_bus.SetListener({});
    m_calls.reset();
}

}  // namespace irtouch::sim
