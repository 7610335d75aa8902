#include "platform/linux/udev_hid_watcher.h"

#include <libudev.h>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/linux/hidraw_path.h"
#include "platform/linux/usb_instance_id.h"
#include "platform/linux/usb_topology.h"

namespace irtouch {

namespace {

// The kernel writes every field of a HID device's name as upper-case hex.
std::optional<unsigned> ParseUpperHex(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

struct HidDeviceName {
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// "BBBB:VVVV:PPPP.NNNN": the first three fields are 16-bit numbers written with exactly four
// digits; the last counts devices since boot, four digits at least.
std::optional<HidDeviceName> ParseHidDeviceName(std::string_view name) {
    if (name.size() < 19 || name[4] != ':' || name[9] != ':' || name[14] != '.')
        return std::nullopt;
    const auto bus = ParseUpperHex(name.substr(0, 4));
    const auto vendor = ParseUpperHex(name.substr(5, 4));
    const auto product = ParseUpperHex(name.substr(10, 4));
    const auto number = ParseUpperHex(name.substr(15));
    if (!bus || !vendor || !product || !number) return std::nullopt;
    return HidDeviceName{static_cast<uint16_t>(*bus), static_cast<uint16_t>(*vendor),
                         static_cast<uint16_t>(*product)};
}

std::string ErrnoText(int error) { return error == 0 ? "unknown error" : std::strerror(error); }

struct UdevUnref {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
using UdevContext = std::unique_ptr<udev, UdevUnref>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevUnref>;

}  // namespace

std::optional<HidrawDevpath> ParseHidrawDevpath(std::string_view devpath) {
    const size_t lastSlash = devpath.rfind('/');
    if (lastSlash == std::string_view::npos) return std::nullopt;
    const std::string_view node = devpath.substr(lastSlash + 1);
    if (!ParseHidrawName(node)) return std::nullopt;

    std::string_view above = devpath.substr(0, lastSlash);
    while (!above.empty()) {
        const size_t slash = above.rfind('/');
        const std::string_view component =
            slash == std::string_view::npos ? above : above.substr(slash + 1);
        if (const auto hid = ParseHidDeviceName(component))
            return HidrawDevpath{hid->bus, hid->vendorId, hid->productId, std::string(node)};
        if (slash == std::string_view::npos) break;
        above = above.substr(0, slash);
    }
    return std::nullopt;
}

std::string UsbPortOfHidrawDevpath(std::string_view devpath) {
    // The components from the end: the node, "hidraw", the HID device, then its parent.
    std::string_view rest = devpath;
    for (int i = 0; i < 3; ++i) {
        const size_t slash = rest.rfind('/');
        if (slash == std::string_view::npos) return {};
        if (i == 2 && !ParseHidDeviceName(rest.substr(slash + 1))) return {};
        rest = rest.substr(0, slash);
    }
    const std::string_view parent = rest.substr(rest.rfind('/') + 1);
    if (!ParseUsbTopology(parent).isInterface) return {};
    return UsbParentDeviceName(parent);
}

std::optional<HidrawNotification> HidrawNotificationFor(std::string_view action,
                                                        std::string_view devpath) {
    DeviceChange change;
    if (action == "add") {
        change = DeviceChange::Arrival;
    } else if (action == "remove") {
        change = DeviceChange::RemoveComplete;
    } else {
        return std::nullopt;
    }
    const std::optional<HidrawDevpath> parsed = ParseHidrawDevpath(devpath);
    if (!parsed || parsed->bus != kHidBusUsb) return std::nullopt;
    return HidrawNotification{change,
                              HidInterfacePath(parsed->vendorId, parsed->productId, parsed->node)};
}

// Lives on the thread that called Start, whose event loop watches the monitor's socket.
class UdevHidWatcher::Session final : public QObject {
public:
    Session(UdevContext context, UdevMonitor monitor, ChangeHandler handler)
        : m_context(std::move(context)), m_monitor(std::move(monitor)),
          m_handler(std::move(handler)),
          m_notifier(new QSocketNotifier(udev_monitor_get_fd(m_monitor.get()),
                                         QSocketNotifier::Read, this)) {
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    }

    ~Session() override {
        // The notifier must stop watching the socket before the monitor closes it.
        delete m_notifier;
    }

    // Ends the session. A handler that stops the watcher is still running inside OnReadable, so
    // the session then stays until control is back in the event loop, silenced meanwhile.
    static void Close(Session* session) {
        session->m_notifier->setEnabled(false);
        session->m_handler = nullptr;
        if (session->m_handlerCalls > 0) {
            session->deleteLater();
        } else {
            delete session;
        }
    }

private:
    // One message per call: the notifier fires again while more are waiting, and a handler that
    // stops the watcher is then not followed by another read.
    void OnReadable() {
        udev_device* device = udev_monitor_receive_device(m_monitor.get());
        if (device == nullptr) return;  // nothing after all, or a message libudev refused
        const char* action = udev_device_get_action(device);
        const char* devpath = udev_device_get_devpath(device);
        const std::optional<HidrawNotification> notification =
            HidrawNotificationFor(action ? action : "", devpath ? devpath : "");
        std::string port;
        if (notification) port = PortOf(device, notification->change, devpath);
        udev_device_unref(device);
        if (!notification || !m_handler) return;

        // A copy, so that a handler that stops the watcher does not destroy the function that is
        // running.
        const ChangeHandler handler = m_handler;
        ++m_handlerCalls;
        handler(WatchedChange{notification->change, notification->interfacePath, std::move(port)});
        --m_handlerCalls;
    }

    // A node with a USB parent is placed by its DEVPATH; one without (made through uhid) by its HID
    // device's unique id, which only an arriving device still has to read.
    static std::string PortOf(udev_device* device, DeviceChange change, const char* devpath) {
        std::string port = UsbPortOfHidrawDevpath(devpath);
        if (!port.empty() || change != DeviceChange::Arrival) return port;
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
        if (hid == nullptr) return {};
        const char* uniq = udev_device_get_property_value(hid, "HID_UNIQ");
        const char* name = udev_device_get_sysname(hid);
        if (name == nullptr) return {};
        std::optional<std::string_view> unique;
        if (uniq != nullptr) unique = uniq;
        return std::string(UsbHidInstancePart(unique, name));
    }

    UdevContext m_context;
    UdevMonitor m_monitor;
    ChangeHandler m_handler;
    QSocketNotifier* m_notifier;
    int m_handlerCalls = 0;
};

UdevHidWatcher::UdevHidWatcher(std::string source) : m_source(std::move(source)) {}

UdevHidWatcher::~UdevHidWatcher() { Stop(); }

bool UdevHidWatcher::Watch(ChangeHandler handler, std::string& error) {
    if (m_session != nullptr) {
        error = "the device watcher is already running";
        return false;
    }
    // Without an event loop the socket notifier would never fire, and the window would never
    // hear of a controller; better to say so now.
    if (QAbstractEventDispatcher::instance() == nullptr) {
        error = "device changes cannot be watched: this thread runs no Qt event loop";
        return false;
    }

    errno = 0;
    UdevContext context(udev_new());
    if (!context) {
        error = "device changes cannot be watched: udev is unavailable (" + ErrnoText(errno) + ")";
        return false;
    }
    errno = 0;
    UdevMonitor monitor(udev_monitor_new_from_netlink(context.get(), m_source.c_str()));
    if (!monitor) {
        error = "device changes cannot be watched: the udev monitor \"" + m_source +
                "\" cannot be opened (" + ErrnoText(errno) + ")";
        return false;
    }
    int result = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr);
    if (result >= 0) result = udev_monitor_enable_receiving(monitor.get());
    if (result < 0) {
        error = "device changes cannot be watched: the udev monitor cannot receive events (" +
                ErrnoText(-result) + ")";
        return false;
    }

    m_session = new Session(std::move(context), std::move(monitor), std::move(handler));
    return true;
}

void UdevHidWatcher::Stop() {
    if (m_session == nullptr) return;
    Session::Close(std::exchange(m_session, nullptr));
}

}  // namespace irtouch
