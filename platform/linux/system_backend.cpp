/*
 * Binds the three platform-neutral factory functions to their Linux classes; each call builds a
 * new object with default settings and hands its ownership to the caller.
 */
#include "platform/system_backend.h"

#include "platform/linux/hidraw_platform.h"
#include "platform/linux/udev_hid_watcher.h"
#include "platform/linux/usb_device_lister.h"

namespace irtouch {

std::unique_ptr<HidPlatform> MakeSystemHidPlatform() { return std::make_unique<HidrawPlatform>(); }

std::unique_ptr<DeviceLister> MakeSystemDeviceLister() {
    return std::make_unique<UsbDeviceLister>();
}

std::unique_ptr<DeviceWatcher> MakeSystemDeviceWatcher() {
    return std::make_unique<UdevHidWatcher>();
}

}  // namespace irtouch
