#include "sim/sim_device_watcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace irtouch::sim {

std::string SimInterfacePath(const UsbIdentity& identity, std::size_t index) {
    return HidInterfacePath(identity.vendorId, identity.productId, "SIM" + std::to_string(index));
}

// Lives on the thread that called Start. The bus's threads queue each change here and post one
// wake-up event per change; the event loop then hands the changes to the handler in order.
class SimDeviceWatcher::Relay final : public QObject {
public:
    explicit Relay(Handler handler) : m_handler(std::move(handler)) {}

    // Called on whatever thread changed the bus.
    void Post(DeviceChange change, std::string path) {
        // The wake-up is allocated before the change is queued: the queue's mutex then orders the
        // allocation before the event's deletion on this object's thread in a way a race detector
        // sees. Qt's own queue of posted events synchronises inside Qt, where it cannot look.
        QEvent* wake = new QEvent(QEvent::User);
        {
            std::lock_guard lock(m_mutex);
            m_pending.emplace_back(change, std::move(path));
        }
        QCoreApplication::postEvent(this, wake);
    }

    // Ends the relay once the bus no longer calls Post. A handler that stops the watcher is still
    // running inside customEvent, so the relay then stays until control is back in the event
    // loop; the wake-ups still queued for it find nothing to deliver. Otherwise deleting it at
    // once discards them.
    static void Close(Relay* relay) {
        relay->m_handler = nullptr;
        {
            std::lock_guard lock(relay->m_mutex);
            relay->m_pending.clear();
        }
        if (relay->m_handlerCalls > 0) {
            relay->deleteLater();
        } else {
            delete relay;
        }
    }

protected:
    // One change per wake-up, so that a handler that runs a nested event loop sees the next
    // change only through that loop, as it would any other event.
    void customEvent(QEvent*) override {
        std::optional<std::pair<DeviceChange, std::string>> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty() || !m_handler) return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // A copy, so that a handler that stops the watcher does not destroy the function that is
        // running.
        const Handler handler = m_handler;
        ++m_handlerCalls;
        handler(next->first, next->second);
        --m_handlerCalls;
    }

private:
    std::mutex m_mutex;
    std::deque<std::pair<DeviceChange, std::string>> m_pending;  // guarded by m_mutex
    Handler m_handler;  // only on the relay's thread
    int m_handlerCalls = 0;
};

SimDeviceWatcher::~SimDeviceWatcher() { Stop(); }

bool SimDeviceWatcher::Start(Handler handler, std::string& error) {
    if (m_relay != nullptr) {
        error = "the device watcher is already running";
        return false;
    }
    // Posted changes would wait forever on a thread without an event loop.
    if (QAbstractEventDispatcher::instance() == nullptr) {
        error = "device changes cannot be watched: this thread runs no Qt event loop";
        return false;
    }
    m_relay = new Relay(std::move(handler));
    Relay* relay = m_relay;
    // The interface name is made from the identity that the bus took at the change: by the time
    // the window hears of it, a mode switch may have changed the controller's identity, and a
    // removal must name the interface that the matching arrival named.
    m_bus.SetListener([relay](BusEvent event, const std::string& busPath,
                              const UsbIdentity& identity) {
        const std::optional<std::size_t> index = SimBus::IndexOf(busPath);
        if (!index) return;
        relay->Post(event == BusEvent::Arrival ? DeviceChange::Arrival
                                               : DeviceChange::RemoveComplete,
                    SimInterfacePath(identity, *index));
    });
    return true;
}

void SimDeviceWatcher::Stop() {
    if (m_relay == nullptr) return;
    // Waits for a notification in progress on another thread, so that no bus thread holds the
    // relay once it is closed.
    m_bus.SetListener({});
    Relay::Close(std::exchange(m_relay, nullptr));
}

}  // namespace irtouch::sim
