/*
 * Builds the Windows device lister, device watcher and HID platform behind their portable
 * interfaces, each over a Win32HidApi object of its own, so the three share no state through it.
 */
#include "platform/system_backend.h"

#include "platform/windows/win32_hid_system.h"
#include "platform/windows/windows_device_lister.h"
#include "platform/windows/windows_device_watcher.h"
#include "platform/windows/windows_hid_platform.h"

namespace irtouch {

std::unique_ptr<HidPlatform> MakeSystemHidPlatform() {
    return std::make_unique<WindowsHidPlatform>(MakeSystemWin32HidApi());
}

std::unique_ptr<DeviceLister> MakeSystemDeviceLister() {
    return std::make_unique<WindowsDeviceLister>(MakeSystemWin32HidApi());
}

std::unique_ptr<DeviceWatcher> MakeSystemDeviceWatcher() {
    return std::make_unique<WindowsDeviceWatcher>(MakeSystemWin32HidApi());
}

}  // namespace irtouch
