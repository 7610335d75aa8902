#pragma once
// Every present device of every class, named by the instance ID SetupAPI gives it, through the
// same seam as the HID backend.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_lister.h"
#include "platform/windows/win32_hid_api.h"

namespace irtouch {

class WindowsDeviceLister final : public DeviceLister {
public:
    explicit WindowsDeviceLister(std::shared_ptr<Win32HidApi> api) : m_api(std::move(api)) {}
    bool ListDevices(std::vector<DeviceEntry>& out) override;

private:
    std::shared_ptr<Win32HidApi> m_api;
};

// The name the device watcher hands over for a HID interface's device path as Windows gives it
// ("\\?\HID#VID_1AAD&PID_000F#7&1d2c3b4a&0&0000#{4d1e55b2-...}"): HidInterfacePath's form,
// "\\?\HID#Vid_1aad&Pid_000f#7&1d2c3b4a&0&0000". None for a path of another form.
std::optional<std::string> WatchedInterfaceName(std::string_view devicePath);

}  // namespace irtouch
