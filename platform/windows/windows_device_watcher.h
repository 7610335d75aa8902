#pragma once
// Arrivals and removals of HID interfaces on Windows: a message-only window registered with
// RegisterDeviceNotification for the HID class's device interfaces receives WM_DEVICECHANGE
// (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE). Qt's event loop on the thread that started the
// watcher dispatches that window's messages, so the handler runs there, as the watcher promises.

#include <map>
#include <memory>
#include <string>

#include "platform/device_watcher.h"
#include "platform/windows/win32_hid_api.h"
#include "platform/windows/windows_hid_platform.h"

namespace irtouch {

class WindowsDeviceWatcher final : public DeviceWatcher {
public:
    explicit WindowsDeviceWatcher(std::shared_ptr<Win32HidApi> api);
    ~WindowsDeviceWatcher() override;

    bool Watch(ChangeHandler handler, std::string& error) override;
    void Stop() override;

    // Called by the window's procedure for one WM_DEVICECHANGE of a HID interface.
    void Changed(bool arrival, const std::string& devicePath);

private:
    WindowsHidPlatform m_platform;
    ChangeHandler m_handler;
    void* m_window = nullptr;        // HWND
    void* m_notification = nullptr;  // HDEVNOTIFY
    // The port of each interface seen, so that a removal, whose device is gone, still has one.
    std::map<std::string, std::string> m_ports;
};

}  // namespace irtouch
