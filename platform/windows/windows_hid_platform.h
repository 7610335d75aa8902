#pragma once
// The Windows backend: HID interfaces are the HID class's device interfaces, opened as files
// with overlapped I/O, as the HID class driver offers them. The system's calls come through a
// Win32HidApi, so this logic is the same against the real system and against a fake.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_platform.h"
#include "platform/windows/win32_hid_api.h"

namespace irtouch {

class WindowsHidPlatform final : public HidPlatform {
public:
    explicit WindowsHidPlatform(std::shared_ptr<Win32HidApi> api);

    std::vector<std::string> EnumerateInterfaces() override;
    // A query open asks for neither read nor write access, as the driver allows for reading
    // attributes and capabilities while another program holds the device.
    OpenResult Open(const std::string& path, HidAccess access) override;
    // The port of the USB device that carries the interface, from its location path; for a
    // device with no USB parent, its instance ID's last part.
    HidLocation Locate(const std::string& path) override;

private:
    std::shared_ptr<Win32HidApi> m_api;
};

// One open interface. A write shorter than the collection's output report is padded with zeros
// to it, as the driver takes whole reports only; a read takes one whole input report.
class WindowsHidHandle final : public HidHandle {
public:
    WindowsHidHandle(std::unique_ptr<Win32HidFile> file, HidAccess access,
                     const HidAttributes& attributes, const HidCaps& caps);

    bool GetAttributes(HidAttributes& out) override;
    bool GetCaps(HidCaps& out) override;
    TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) override;
    TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                        size_t& received) override;
    bool SetOutputReport(const uint8_t* data, size_t length) override;

private:
    std::unique_ptr<Win32HidFile> m_file;
    HidAccess m_access;
    HidAttributes m_attributes;
    HidCaps m_caps;
    std::vector<uint8_t> m_buffer;
};

// Whether a Win32 error code says the device has left (the handle is dead for good).
bool IsDeviceGone(uint32_t error);

// A port as the programs name one, from a USB location path: the host controller's PCI
// address(es) and the chain of ports, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)" giving
// "1400-1.3". None when the path names no USB port.
std::optional<std::string> PortFromLocationPath(std::string_view path);

}  // namespace irtouch
