/*
 * Answers the HID backend's questions with calls to SetupAPI, the configuration manager, the HID
 * library and overlapped file I/O. An interface path from the listing is what opening a device and
 * finding its USB carrier both start from. Opening yields a file object that owns its handle and a
 * single event, so transfers on one file must follow each other and not overlap. Failures come
 * back as false, null or empty results, with the Win32 error code where the caller has to tell
 * causes apart.
 */
#include "platform/windows/win32_hid_system.h"

#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <cfgmgr32.h>
// mingw-w64's HID headers do not declare their functions extern "C" themselves.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <cstring>
#include <vector>

namespace irtouch {

namespace {

// Owns both handles from construction on and closes them together; they must be valid, as nothing
// here checks them again. The one event serves every transfer on this file.
class SystemHidFile final : public Win32HidFile {
public:
    SystemHidFile(HANDLE handle, HANDLE event) : m_handle(handle), m_event(event) {}
    ~SystemHidFile() override {
        CloseHandle(m_event);
        CloseHandle(m_handle);
    }
    // A copy would close the same two handles a second time.
    SystemHidFile(const SystemHidFile&) = delete;
    SystemHidFile& operator=(const SystemHidFile&) = delete;

    bool Attributes(HidAttributes& out) override {
        HIDD_ATTRIBUTES attributes{};
        // The call reads the structure's size to know its layout, so it is set beforehand.
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(m_handle, &attributes)) return false;
        out.vendorId = attributes.VendorID;
        out.productId = attributes.ProductID;
        out.versionNumber = attributes.VersionNumber;
        return true;
    }

    bool Caps(HidCaps& out) override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(m_handle, &preparsed)) return false;
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        // Freed before the status is looked at, so the failing path releases it too.
        HidD_FreePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) return false;
        out.usage = caps.Usage;
        out.usagePage = caps.UsagePage;
        out.inputReportByteLength = caps.InputReportByteLength;
        out.outputReportByteLength = caps.OutputReportByteLength;
        return true;
    }

    // A transfer either completes at once, completes within the wait, or is cancelled and waited
    // out. `t` starts as Failed, so the failing paths only fill in the error. `overlapped` and the
    // buffer belong to the system until the transfer has ended, which is why no path returns while
    // one is pending.
    Transfer Overlapped(bool write, uint8_t* buffer, uint32_t length, int timeoutMs) override {
        Transfer t;
        OVERLAPPED overlapped{};
        // The event is manual-reset and stays signalled after a transfer, so it is cleared before
        // the next one.
        ResetEvent(m_event);
        overlapped.hEvent = m_event;
        const BOOL started = write ? WriteFile(m_handle, buffer, length, nullptr, &overlapped)
                                   : ReadFile(m_handle, buffer, length, nullptr, &overlapped);
        if (!started) {
            const DWORD error = GetLastError();
            // Pending is the normal answer for overlapped I/O; with another error nothing was
            // started, so there is nothing to wait for or cancel.
            if (error != ERROR_IO_PENDING) {
                t.error = error;
                return t;
            }
            // A time-out of 0 only looks whether the transfer has ended, and -1 converts to
            // 0xFFFFFFFF, which is INFINITE.
            const DWORD waited = WaitForSingleObject(m_event, static_cast<DWORD>(timeoutMs));
            if (waited != WAIT_OBJECT_0) {
                // Cancelled, the transfer still ends, and only then is the buffer free again; one
                // that completed in between is taken as it is.
                CancelIo(m_handle);
                DWORD bytes = 0;
                if (GetOverlappedResult(m_handle, &overlapped, &bytes, TRUE)) {
                    t.end = Transfer::End::Completed;
                    t.bytes = bytes;
                    return t;
                }
                const DWORD error = GetLastError();
                // Both conditions are needed: an aborted transfer counts as timed out only if the
                // wait really ran out. A device that fails while being cancelled keeps its own
                // error code, so the caller can still see that it has gone.
                if (waited == WAIT_TIMEOUT && error == ERROR_OPERATION_ABORTED) {
                    t.end = Transfer::End::TimedOut;
                } else {
                    t.error = error;
                }
                return t;
            }
        }
        DWORD bytes = 0;
        // The transfer has ended by now, at once or within the wait, so FALSE, not waiting, is
        // enough. The byte count is taken from here in both cases, since the start calls were
        // given no place for it.
        if (!GetOverlappedResult(m_handle, &overlapped, &bytes, FALSE)) {
            t.error = GetLastError();
            return t;
        }
        t.end = Transfer::End::Completed;
        t.bytes = bytes;
        return t;
    }

    bool SetOutputReport(uint8_t* buffer, uint32_t length, uint32_t& error) override {
        if (HidD_SetOutputReport(m_handle, buffer, length)) return true;
        error = GetLastError();
        return false;
    }

private:
    HANDLE m_handle;
    HANDLE m_event;
};

std::string DeviceId(DEVINST node) {
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDA(node, id, sizeof id, 0) != CR_SUCCESS) return {};
    return id;
}

bool StartsWith(const std::string& text, const char* head) {
    return text.compare(0, std::strlen(head), head) == 0;
}

// The first of a device's location paths, read as the registry holds them (REG_MULTI_SZ).
std::string FirstLocationPath(DEVINST node) {
    ULONG type = 0;
    ULONG size = 0;
    // The first call has no buffer and is made for the size alone, so "buffer too small" is its
    // success; another answer means there is no such property to read.
    if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_PATHS, &type, nullptr, &size, 0) !=
            CR_BUFFER_SMALL ||
        size == 0)
        return {};
    // The two extra zero bytes end the text even if the stored value lacks its terminators.
    std::vector<char> buffer(size + 2, '\0');
    if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_PATHS, &type, buffer.data(), &size,
                                          0) != CR_SUCCESS)
        return {};
    // The list is strings each ended by a zero byte, and the conversion stops at the first:
    // "A\0B\0\0" gives "A".
    return std::string(buffer.data());
}

class SystemWin32HidApi final : public Win32HidApi {
public:
    std::vector<std::string> HidInterfacePaths() override {
        std::vector<std::string> paths;
        GUID guid;
        HidD_GetHidGuid(&guid);
        HDEVINFO set =
            SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return paths;
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // The index runs until the call fails, which is how the end of the list shows.
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
            DWORD size = 0;
            // Called without a buffer, this fails but sets the size needed; if it sets none,
            // `size` stays 0 and the interface is skipped.
            SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
            if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
            std::vector<char> buffer(size);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
            // This is the size of the fixed structure, not of the buffer with the path behind it;
            // the call refuses other values.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr))
                paths.emplace_back(detail->DevicePath);
        }
        SetupDiDestroyDeviceInfoList(set);
        return paths;
    }

    std::unique_ptr<Win32HidFile> Open(const std::string& path, bool read, bool write,
                                       uint32_t& error) override {
        const DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
        HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return nullptr;
        }
        // Manual-reset and unsignalled at first: a wait that sees the transfer end does not use up
        // the signal.
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            error = GetLastError();
            // No file object owns the handle yet, so it is closed here, after the error code was
            // read, since closing could change it.
            CloseHandle(handle);
            return nullptr;
        }
        return std::make_unique<SystemHidFile>(handle, event);
    }

    std::optional<std::vector<std::optional<std::string>>> DeviceInstanceIds() override {
        HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr,
                                            DIGCF_ALLCLASSES | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<std::optional<std::string>> ids;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            char id[MAX_DEVICE_ID_LEN + 1] = {};
            if (SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr)) {
                ids.emplace_back(id);
            } else {
                // An unreadable device keeps its place, so the list still has one entry for each
                // device found.
                ids.emplace_back(std::nullopt);
            }
        }
        SetupDiDestroyDeviceInfoList(set);
        return ids;
    }

    Carrier CarrierOf(const std::string& path) override {
        Carrier carrier;
        HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        if (set == INVALID_HANDLE_VALUE) return carrier;
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        // Asked without a buffer for the path, the call fails for its size but fills `device`.
        if (SetupDiOpenDeviceInterfaceA(set, path.c_str(), 0, &data)) {
            SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, nullptr, &device);
            // If the call above failed, this is still 0 from the initialiser and the walk does not
            // run.
            DEVINST node = device.DevInst;
            const std::string own = DeviceId(node);
            // Up from the HID device to the USB device: past a composite device's interface
            // ("USB\VID_1AAD&PID_000F&MI_00\...") to the device itself.
            for (DEVINST current = node; current != 0;) {
                // For example, "HID\..." does not match, its parent
                // "USB\VID_1AAD&PID_000F&MI_00\..." is passed over for its "&MI_", and the next,
                // "USB\VID_1AAD&PID_000F\...", is taken.
                const std::string id = DeviceId(current);
                if (StartsWith(id, "USB\\") && id.find("&MI_") == std::string::npos) {
                    carrier.instanceId = id;
                    carrier.locationPath = FirstLocationPath(current);
                    carrier.usb = true;
                    break;
                }
                DEVINST parent = 0;
                // The root of the device tree has no parent, so the walk ends here when no USB
                // device was met.
                if (CM_Get_Parent(&parent, current, 0) != CR_SUCCESS) break;
                current = parent;
            }
            if (!carrier.usb) carrier.instanceId = own;
        }
        SetupDiDestroyDeviceInfoList(set);
        return carrier;
    }
};

}  // namespace

// The object has no fields, so separate instances behave alike and the caller may share one
// freely.
std::shared_ptr<Win32HidApi> MakeSystemWin32HidApi() {
    return std::make_shared<SystemWin32HidApi>();
}

}  // namespace irtouch
