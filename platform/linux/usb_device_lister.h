#pragma once
// The Linux device lister: every USB device and USB interface under <root>/bus/usb/devices, each
// given an instance ID of the form Windows gives it, so that the census matches the same text on
// both systems. It reads sysfs directly so that tests run it on a fixture tree.
//
// After them it lists the HID devices of bus type USB that no USB interface carries (devices made
// through uhid), as USB\VID_%04X&PID_%04X\<instance> with the HID device's unique id (HID_UNIQ)
// as the instance when it is usable, otherwise the HID device's name.
//
// The instance IDs are made as usb_instance_id.h describes and listed in the order of
// usb_topology.h. Serial numbers are kept as the kernel gives them; any upper-casing is the
// caller's.

#include <string>
#include <vector>

#include "platform/device_lister.h"

namespace irtouch {

class UsbDeviceLister final : public DeviceLister {
public:
    explicit UsbDeviceLister(std::string sysfsRoot = "/sys");

    // Lists in the order of the USB topology, bus by bus: each device followed by its interfaces
    // and then by the devices on its ports. An entry whose identity cannot be read is listed as
    // unreadable. Fails when the devices directory cannot be read.
    bool ListDevices(std::vector<DeviceEntry>& out) override;

private:
    std::string m_busDir;
    std::string m_devicesDir;
    std::string m_hidDevicesDir;
};

}  // namespace irtouch
