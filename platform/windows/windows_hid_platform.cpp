/*
 * Opens HID interfaces by path, moves whole reports through them and works out which physical port
 * carries each one. Open asks the API for a file, reads its attributes and capabilities once and
 * hands both to a handle, whose transfers then size every report from those stored capabilities.
 * Locate builds the port from the USB location path or, for other devices, from the instance ID,
 * and Open uses it to word the message for a device in use. Win32 error codes are sorted twice:
 * into open failures, and into lost or merely failed transfers.
 */
#include "platform/windows/windows_hid_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/printable_text.h"

namespace irtouch {

namespace {

// Words for the end of Open's detail, after the path. A code without words keeps its number, so
// 1000 reads "Windows error 1000".
std::string Win32Reason(uint32_t error) {
    switch (error) {
        case win32_error::kFileNotFound:
        case win32_error::kPathNotFound: return "no such device";
        case win32_error::kAccessDenied: return "access denied";
        case win32_error::kSharingViolation: return "in use by another program";
        case win32_error::kDeviceNotConnected:
        case win32_error::kNoSuchDevice: return "the device is not connected";
        default: break;
    }
    return "Windows error " + std::to_string(error);
}

OpenFailure FailureOf(uint32_t error) {
    switch (error) {
        case win32_error::kFileNotFound:
        case win32_error::kPathNotFound:
        case win32_error::kDeviceNotConnected:
        case win32_error::kNoSuchDevice: return OpenFailure::NotFound;
        case win32_error::kAccessDenied: return OpenFailure::AccessDenied;
        // Every open here shares the device; one that will not share it is another program's.
        case win32_error::kSharingViolation: return OpenFailure::InUse;
        default: break;
    }
    return OpenFailure::Other;
}

// The numbers inside the parentheses of each `NAME(n)` element of a location path.
std::vector<std::string> Elements(std::string_view path, std::string_view name) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = path.find(name, at)) != std::string_view::npos) {
        // A match counts only as a whole element: at the start or after '#', and followed by '('.
        // Thus "USB" does not match inside "USBROOT(0)", nor "PCI" inside "PCIROOT(0)".
        const bool whole = (at == 0 || path[at - 1] == '#') && at + name.size() < path.size() &&
                           path[at + name.size()] == '(';
        const std::size_t open = at + name.size();
        // Moved past the name before the test below, so that a rejected match is not found again
        // and the loop ends.
        at = open;
        if (!whole) continue;
        const std::size_t close = path.find(')', open);
        // An element that is never closed ends the search; those found before it are still
        // returned.
        if (close == std::string_view::npos) break;
        found.emplace_back(path.substr(open + 1, close - open - 1));
        at = close;
    }
    return found;
}

// False for empty text too, so an element such as "USB()" leaves the path without a port. The cast
// is needed because isalnum is undefined for negative char values.
bool AllAlnum(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The last part of an instance ID ("HID\VID_1AAD&PID_000F\7&1d2c3b4a&0&0000" gives
// "7&1d2c3b4a&0&0000"), with what a port may not hold as '_'.
std::string InstancePortPart(const std::string& instanceId) {
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole ID is
    // taken.
    std::string part = instanceId.substr(instanceId.find_last_of('\\') + 1);
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' &&
            c != ':')
            c = '_';
    // Cut from the front, keeping the last 32 characters. The example above is shorter and becomes
    // "7_1d2c3b4a_0_0000".
    if (part.size() > 32) part.erase(0, part.size() - 32);
    return part;
}

}  // namespace

// Decides between Lost and Failed for Read and Write. It is wider than FailureOf's NotFound: on a
// handle that was open, an invalid handle, a bad command or a general failure also counts as the
// device having left.
bool IsDeviceGone(uint32_t error) {
    return error == win32_error::kDeviceNotConnected || error == win32_error::kNoSuchDevice ||
           error == win32_error::kInvalidHandle || error == win32_error::kBadCommand ||
           error == win32_error::kFileNotFound || error == win32_error::kGenFailure;
}

std::optional<std::string> PortFromLocationPath(std::string_view path) {
    const std::vector<std::string> usb = Elements(path, "USB");
    if (usb.empty()) return std::nullopt;
    std::string host;
    for (const std::string& pci : Elements(path, "PCI")) {
        if (!AllAlnum(pci)) return std::nullopt;
        // Nested controllers are joined in path order: "PCI(1400)#PCI(0)" gives "1400.0".
        host += (host.empty() ? "" : ".") + pci;
    }
    const std::vector<std::string> roots = Elements(path, "USBROOT");
    // Without a PCI address the root hub's number stands in, so "USBROOT(0)#USB(2)" gives
    // "root0-2"; with neither, the host is "usb".
    if (host.empty()) host = roots.empty() ? "usb" : "root" + roots.front();
    std::string ports;
    for (const std::string& port : usb) {
        if (!AllAlnum(port)) return std::nullopt;
        ports += (ports.empty() ? "" : ".") + port;
    }
    std::string name = host + "-" + ports;
    // A longer name is refused rather than cut, as two ports could share what is left after a cut.
    if (name.size() > 32) return std::nullopt;
    return name;
}

WindowsHidPlatform::WindowsHidPlatform(std::shared_ptr<Win32HidApi> api) : m_api(std::move(api)) {}

std::vector<std::string> WindowsHidPlatform::EnumerateInterfaces() {
    return m_api->HidInterfacePaths();
}

OpenResult WindowsHidPlatform::Open(const std::string& path, HidAccess access) {
    OpenResult result;
    // A query leaves both flags false.
    const bool read = access == HidAccess::Read || access == HidAccess::ReadWrite;
    const bool write = access == HidAccess::Write || access == HidAccess::ReadWrite;
    uint32_t error = 0;
    std::unique_ptr<Win32HidFile> file = m_api->Open(path, read, write, error);
    if (!file) {
        result.failure = FailureOf(error);
        result.detail = PrintableText(path) + ": " + Win32Reason(error);
        if (result.failure == OpenFailure::InUse) {
            // Found by path alone, so it works although the open failed. Without a port the
            // message names the path.
            const std::string port = Locate(path).port;
            result.holder = "another program";
            result.detail = "the controller at " +
                            (port.empty() ? PrintableText(path) : "port " + port) +
                            " is in use by another program: wait for it to finish";
        }
        return result;
    }
    HidAttributes attributes;
    HidCaps caps;
    // On failure the file is released on return, and the caller gets no handle.
    if (!file->Attributes(attributes) || !file->Caps(caps)) {
        result.failure = OpenFailure::Other;
        result.detail = PrintableText(path) + ": its attributes or capabilities cannot be read";
        return result;
    }
    result.handle = std::make_unique<WindowsHidHandle>(std::move(file), access, attributes, caps);
    return result;
}

HidLocation WindowsHidPlatform::Locate(const std::string& path) {
    const Win32HidApi::Carrier carrier = m_api->CarrierOf(path);
    HidLocation location;
    // Without an instance ID there is nothing to derive from: port and serial stay as HidLocation
    // sets them.
    if (carrier.instanceId.empty()) return location;
    location.instanceId = carrier.instanceId;
    if (carrier.usb) {
        if (const auto port = PortFromLocationPath(carrier.locationPath)) location.port = *port;
        // A USB device with a serial number has it as its instance ID's last part; one without
        // has a part that Windows makes up, which holds '&'.
        const std::string& id = carrier.instanceId;
        const std::string part = id.substr(id.find_last_of('\\') + 1);
        if (!part.empty() && part.find('&') == std::string::npos) location.serial = part;
    } else {
        // Only the port is filled here; no serial is taken from a device that is not on USB.
        location.port = InstancePortPart(carrier.instanceId);
    }
    return location;
}

// One buffer, as long as the larger of the two reports, serves both Write and Read. Nothing here
// locks it, so the two must not run at once on the same handle.
WindowsHidHandle::WindowsHidHandle(std::unique_ptr<Win32HidFile> file, HidAccess access,
                                   const HidAttributes& attributes, const HidCaps& caps)
    : m_file(std::move(file)), m_access(access), m_attributes(attributes), m_caps(caps),
      m_buffer(std::max(caps.inputReportByteLength, caps.outputReportByteLength)) {}

bool WindowsHidHandle::GetAttributes(HidAttributes& out) {
    out = m_attributes;
    return true;
}

bool WindowsHidHandle::GetCaps(HidCaps& out) {
    out = m_caps;
    return true;
}

TransferResult WindowsHidHandle::Write(const uint8_t* data, size_t length, int timeoutMs) {
    const size_t report = m_caps.outputReportByteLength;
    if (m_access != HidAccess::Write && m_access != HidAccess::ReadWrite) return TransferResult::Failed;
    // As length is at least 1, the test against report also turns away a collection with no output
    // report.
    if (data == nullptr || length == 0 || length > report || timeoutMs < 0)
        return TransferResult::Failed;
    // Clears what an earlier transfer left. With a report of 64 bytes and 10 of data, bytes 10 to
    // 63 go out as zeros.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    std::memcpy(m_buffer.data(), data, length);
    const Win32HidFile::Transfer t =
        m_file->Overlapped(true, m_buffer.data(), static_cast<uint32_t>(report), timeoutMs);
    switch (t.end) {
        case Win32HidFile::Transfer::End::Completed:
            // A transfer that completed short of the whole report is a failure, not a partial
            // success.
            return t.bytes == report ? TransferResult::Ok : TransferResult::Failed;
        case Win32HidFile::Transfer::End::TimedOut: return TransferResult::TimedOut;
        case Win32HidFile::Transfer::End::Failed: break;
    }
    return IsDeviceGone(t.error) ? TransferResult::Lost : TransferResult::Failed;
}

TransferResult WindowsHidHandle::Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                                      size_t& received) {
    // Set before any check, so it is 0 on each return that brings no data.
    received = 0;
    const size_t report = m_caps.inputReportByteLength;
    if (m_access != HidAccess::Read && m_access != HidAccess::ReadWrite) return TransferResult::Failed;
    if (buffer == nullptr || capacity == 0 || report == 0 || timeoutMs < 0)
        return TransferResult::Failed;
    const Win32HidFile::Transfer t =
        m_file->Overlapped(false, m_buffer.data(), static_cast<uint32_t>(report), timeoutMs);
    switch (t.end) {
        case Win32HidFile::Transfer::End::Completed:
            // Bytes beyond the caller's capacity are dropped, not kept for the next read: 64
            // received into a capacity of 20 gives 20.
            received = std::min<size_t>({t.bytes, capacity, report});
            std::memcpy(buffer, m_buffer.data(), received);
            return received > 0 ? TransferResult::Ok : TransferResult::Failed;
        case Win32HidFile::Transfer::End::TimedOut: return TransferResult::TimedOut;
        case Win32HidFile::Transfer::End::Failed: break;
    }
    return IsDeviceGone(t.error) ? TransferResult::Lost : TransferResult::Failed;
}

bool WindowsHidHandle::SetOutputReport(const uint8_t* data, size_t length) {
    const size_t report = m_caps.outputReportByteLength;
    if (data == nullptr || length == 0 || length > report) return false;
    // A buffer of its own, so m_buffer is left alone. Unlike Write, this does not check the access
    // and has no timeout, and the error code is not passed on.
    std::vector<uint8_t> padded(report, 0);
    std::memcpy(padded.data(), data, length);
    uint32_t error = 0;
    return m_file->SetOutputReport(padded.data(), static_cast<uint32_t>(report), error);
}

}  // namespace irtouch
