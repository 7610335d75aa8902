/*
 * Reports HID interfaces that come and go, each with the port it sits on. Watch creates a hidden
 * window, registers it for the notifications, notes the ports of the interfaces already present
 * and only then attaches the watcher to the window. From there each notification runs from the
 * window's procedure through Changed to the handler. The map of ports ties the two ends together:
 * Watch and arrivals fill it, removals look up and erase. Watch, the message loop and Stop belong
 * on one thread, since a window can be destroyed only by the thread that created it.
 */
#include "platform/windows/windows_device_watcher.h"

#include <windows.h>
// clang-format off
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include "platform/windows/windows_device_lister.h"

namespace irtouch {

namespace {

constexpr const char* kWindowClass = "irtouch device watcher";

LRESULT CALLBACK WatcherProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam != 0) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        auto* watcher =
            reinterpret_cast<WindowsDeviceWatcher*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // The type is checked before the cast below, because other kinds of broadcast share only
        // the header's fields. A null watcher means the window is not attached yet or already
        // detached, and the message is passed over.
        if (watcher != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
            // The handler may stop and destroy the watcher: nothing of it is touched after this.
            watcher->Changed(wParam == DBT_DEVICEARRIVAL, device->dbcc_name);
        }
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WatcherProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The class is not unregistered by Stop, so a later Watch in the same process finds it there,
    // which counts as success.
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

WindowsDeviceWatcher::WindowsDeviceWatcher(std::shared_ptr<Win32HidApi> api)
    : m_platform(std::move(api)) {}

WindowsDeviceWatcher::~WindowsDeviceWatcher() { Stop(); }

bool WindowsDeviceWatcher::Watch(ChangeHandler handler, std::string& error) {
    if (m_window != nullptr) {
        error = "the device watcher is already started";
        return false;
    }
    if (!RegisterWindowClass()) {
        error = "cannot watch for devices: the window class cannot be registered (Windows error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        error = "cannot watch for devices: no window for the notifications (Windows error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    HDEVNOTIFY notification =
        RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // The error text is built before DestroyWindow, which may itself change the last error.
    if (notification == nullptr) {
        error = "cannot watch for devices: RegisterDeviceNotification failed (Windows error " +
                std::to_string(GetLastError()) + ")";
        DestroyWindow(window);
        return false;
    }
    // The ports of the interfaces there are now, for their removals.
    for (const std::string& path : m_platform.EnumerateInterfaces()) {
        // Keyed by the same form of name that Changed looks up, so a later removal finds the
        // entry. A path of another form is skipped.
        if (const auto name = WatchedInterfaceName(path))
            m_ports[*name] = m_platform.Locate(path).port;
    }
    // Attached last, when nothing can fail any more: a failed Watch leaves the members for the
    // window unset, and Stop has nothing to undo.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_handler = std::move(handler);
    m_window = window;
    m_notification = notification;
    return true;
}

void WindowsDeviceWatcher::Stop() {
    if (m_window == nullptr) return;
    UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(m_notification));
    // Cleared before DestroyWindow, which sends messages to the procedure while it runs; they must
    // not reach this watcher.
    SetWindowLongPtrA(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(m_window));
    m_window = nullptr;
    m_notification = nullptr;
    m_handler = nullptr;
}

void WindowsDeviceWatcher::Changed(bool arrival, const std::string& devicePath) {
    const std::optional<std::string> name = WatchedInterfaceName(devicePath);
    if (!name || !m_handler) return;
    WatchedChange change;
    change.change = arrival ? DeviceChange::Arrival : DeviceChange::RemoveComplete;
    change.interfacePath = *name;
    if (arrival) {
        // Looked up while the device is present and kept even when empty; an arrival at another
        // port replaces the old entry.
        change.port = m_platform.Locate(devicePath).port;
        m_ports[*name] = change.port;
    } else {
        const auto known = m_ports.find(*name);
        // A removal of an interface that was not recorded is still reported, with the port left as
        // WatchedChange sets it.
        if (known != m_ports.end()) {
            change.port = known->second;
            m_ports.erase(known);
        }
    }
    // A copy: the handler may stop this watcher, which empties m_handler, or destroy it.
    const ChangeHandler handler = m_handler;
    handler(change);
}

}  // namespace irtouch
