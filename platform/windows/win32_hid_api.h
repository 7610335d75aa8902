#pragma once
// What the Windows backend asks of the system, one question each, in the system's own terms:
// the HID class's device interfaces from SetupAPI, a file handle opened with
// FILE_FLAG_OVERLAPPED, HidD_GetAttributes, HidD_GetPreparsedData with HidP_GetCaps, an
// overlapped ReadFile or WriteFile waited for on its event and cancelled with CancelIo,
// HidD_SetOutputReport, every present device's instance ID, and a device's location. The real
// calls are in win32_hid_system.cpp, built for Windows only; everything above this seam (the
// enumeration loop, the capability test, time-outs and lost devices, the census, ports) is
// portable and is tested with fakes on every system. No Windows type appears here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_platform.h"

namespace irtouch {

// The Win32 error codes the backend tells apart. A handle on a device that has left fails with
// one of the "gone" codes.
namespace win32_error {
inline constexpr uint32_t kFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t kPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t kAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr uint32_t kInvalidHandle = 6;         // ERROR_INVALID_HANDLE
inline constexpr uint32_t kBadCommand = 22;           // ERROR_BAD_COMMAND
inline constexpr uint32_t kGenFailure = 31;           // ERROR_GEN_FAILURE
inline constexpr uint32_t kSharingViolation = 32;     // ERROR_SHARING_VIOLATION
inline constexpr uint32_t kInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
inline constexpr uint32_t kOperationAborted = 995;    // ERROR_OPERATION_ABORTED
inline constexpr uint32_t kDeviceNotConnected = 1167; // ERROR_DEVICE_NOT_CONNECTED
inline constexpr uint32_t kNoSuchDevice = 433;        // ERROR_NO_SUCH_DEVICE
}  // namespace win32_error

// An open file handle on a HID interface, closed when destroyed.
class Win32HidFile {
public:
    virtual ~Win32HidFile() = default;

    // HidD_GetAttributes.
    virtual bool Attributes(HidAttributes& out) = 0;
    // HidD_GetPreparsedData, HidP_GetCaps and HidD_FreePreparsedData.
    virtual bool Caps(HidCaps& out) = 0;

    // One overlapped WriteFile (`write`) or ReadFile of exactly `length` bytes, waited for at
    // most `timeoutMs` on its event; one that has not completed by then is cancelled (CancelIo)
    // and its end waited for, so the buffer is free again when this returns.
    struct Transfer {
        enum class End { Completed, TimedOut, Failed } end = End::Failed;
        uint32_t bytes = 0;  // transferred, when Completed
        uint32_t error = 0;  // GetLastError's code, when Failed
    };
    virtual Transfer Overlapped(bool write, uint8_t* buffer, uint32_t length, int timeoutMs) = 0;

    // HidD_SetOutputReport; false with `error` set when it fails.
    virtual bool SetOutputReport(uint8_t* buffer, uint32_t length, uint32_t& error) = 0;
};

class Win32HidApi {
public:
    virtual ~Win32HidApi() = default;

    // The device paths of the HID class's present device interfaces (HidD_GetHidGuid,
    // SetupDiGetClassDevsA with DIGCF_PRESENT | DIGCF_DEVICEINTERFACE,
    // SetupDiEnumDeviceInterfaces, SetupDiGetDeviceInterfaceDetailA), in SetupAPI's order.
    virtual std::vector<std::string> HidInterfacePaths() = 0;

    // CreateFileA with FILE_FLAG_OVERLAPPED and both share modes; `read`/`write` ask for
    // GENERIC_READ/GENERIC_WRITE, neither being a query open. Null with `error` set when it fails.
    virtual std::unique_ptr<Win32HidFile> Open(const std::string& path, bool read, bool write,
                                               uint32_t& error) = 0;

    // Every present device of every class (SetupDiGetClassDevsA with DIGCF_ALLCLASSES |
    // DIGCF_PRESENT, SetupDiGetDeviceInstanceIdA), each its instance ID or none where it cannot
    // be read; none at all when the list cannot be had.
    virtual std::optional<std::vector<std::optional<std::string>>> DeviceInstanceIds() = 0;

    // The device that carries the interface at `path`, walked up from the interface's device
    // node (CM_Get_Parent) to the first USB device ("USB\..."): its instance ID and its first
    // location path (DEVPKEY_Device_LocationPaths, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)")
    // and, for a device without such a parent, its own. Empty parts where they cannot be read.
    struct Carrier {
        std::string instanceId;
        std::string locationPath;
        bool usb = false;
    };
    virtual Carrier CarrierOf(const std::string& path) = 0;
};

}  // namespace irtouch
