#pragma once
// The operating system's own HID platform, device lister and device watcher: hidraw, sysfs and
// udev on Linux; the HID class driver, SetupAPI and WM_DEVICECHANGE on Windows. The build links
// one backend folder, whose system_backend.cpp makes them; no code chooses between systems.

#include <memory>

#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"

namespace irtouch {

std::unique_ptr<HidPlatform> MakeSystemHidPlatform();
std::unique_ptr<DeviceLister> MakeSystemDeviceLister();
std::unique_ptr<DeviceWatcher> MakeSystemDeviceWatcher();

}  // namespace irtouch
