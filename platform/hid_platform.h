#pragma once
// The HID platform interface: everything the device link needs from the operating system's HID
// stack, and nothing more. A backend is one of: the Linux hidraw backend, the simulated bus, or
// (planned) a Windows backend. No type of any one operating system appears here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace irtouch {

// How an interface is opened. `Query` reads attributes and capabilities only and must succeed
// without any access right to the device's data, as a query open does on Windows.
enum class HidAccess { Query, Read, Write, ReadWrite };

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// Capabilities of one top-level collection. Report lengths count the report-id byte, as the
// Windows HID driver reports them, so a collection with report id 5 and 63 data bytes has 64.
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
};

// A transfer has three outcomes that callers must tell apart, plus a plain failure for a
// transfer that could not even be attempted (wrong access mode, bad arguments).
enum class TransferResult { Ok, TimedOut, Lost, Failed };

const char* ToString(TransferResult result);

class HidHandle {
public:
    virtual ~HidHandle() = default;

    virtual bool GetAttributes(HidAttributes& out) = 0;
    virtual bool GetCaps(HidCaps& out) = 0;

    // Writes one output report; data[0] is the report id. Waits at most timeoutMs (0: do not
    // wait; a negative time-out is Failed); a transfer that has not completed by then is
    // cancelled and reported as TimedOut. Where the operating system offers no cancellable write
    // (hidraw writes synchronously, bounded by the kernel's own USB time-out of a few seconds),
    // a stalled device can hold the call longer; it still ends as TimedOut or Lost, never Ok.
    virtual TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) = 0;

    // Reads one input report into buffer (at most capacity bytes; buffer[0] receives the report
    // id). `received` is set to the number of bytes stored, 0 unless the result is Ok. Bytes past
    // `received` are left untouched. A report longer than `capacity` is cut to it.
    // One handle may be used by one thread at a time; different handles need no coordination.
    virtual TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                                size_t& received) = 0;

    // Sends an output report through the control pipe (data[0] is the report id).
    virtual bool SetOutputReport(const uint8_t* data, size_t length) = 0;

    // Takes one input report that is already waiting, without waiting for one, because the
    // caller is about to drop it: Ok with the report as Read gives it, TimedOut when none is
    // waiting. A decorator may record it differently from a report that was read.
    virtual TransferResult DropWaiting(uint8_t* buffer, size_t capacity, size_t& received) {
        return Read(buffer, capacity, 0, received);
    }
};

// InUse: another program drives the controller (detail names it).
enum class OpenFailure { None, NotFound, AccessDenied, InUse, Other };

// Where the device that carries an interface is attached, which stays the same while the device
// restarts in another mode and comes back under other ids.
struct HidLocation {
    // The port: for a USB device the name of its USB device in the system's topology ("1-1.3",
    // bus 1, port 1, then port 3 of the hub there); for a device with no USB parent, its unique
    // id. Empty when the backend cannot tell.
    std::string port;
    // The instance ID of that device, in the form the device lister gives it.
    std::string instanceId;
    // The device's USB serial number, as the device gives it; none when it has none or it
    // cannot be read.
    std::optional<std::string> serial;
    // What tells one plugging-in of the device from the next at the same port: a name the
    // system gives the device afresh each time it arrives (on Linux the HID device's, whose
    // number the kernel counts up). Empty when the backend cannot tell.
    std::string plug;
};

struct OpenResult {
    std::unique_ptr<HidHandle> handle;  // null when the open failed
    OpenFailure failure = OpenFailure::None;
    std::string detail;                 // a readable reason when the open failed
    std::string holder;                 // InUse: who drives it, "kestrune (process 4242)"
};

// One HID interface as the platform enumerates it: where its device is attached and what the
// interface is, read through a query open, so that a program that picks controllers never opens
// an interface for data to learn what it is.
struct HidInterfaceRecord {
    std::string path;
    HidLocation location;      // port and instance ID; empty parts where they cannot be read
    HidAttributes attributes;  // vendor, product and version, which change with the mode
    HidCaps caps;              // usage page and usage, report lengths
};

// Which interfaces an enumeration keeps; a filter left as it is keeps every interface whose
// attributes and capabilities can be read.
struct HidInterfaceFilter {
    std::optional<uint16_t> vendorId;
    std::optional<uint16_t> productId;
    // The collections kept; empty keeps every one.
    std::function<bool(const HidCaps&)> collection;
    // Only interfaces whose port can be read, since nothing could pick the others by port.
    bool located = false;
    // Only the interfaces of the device at this port; empty for any port.
    std::string port;
};

// A program's hold on the controller at a port, which outlives its handles: it is kept while the
// controller restarts in another mode and comes back under other ids, so that no other program
// takes the controller in between. Released when destroyed.
class PortHold {
public:
    virtual ~PortHold() = default;
};

struct PortClaim {
    std::unique_ptr<PortHold> hold;  // null when another program holds the port
    std::string detail;              // then why, as Open's detail for InUse says it
};

class HidPlatform {
public:
    virtual ~HidPlatform() = default;

    // Paths of every present HID interface, one per top-level collection, in the system's
    // enumeration order. A composite device yields one path per collection.
    virtual std::vector<std::string> EnumerateInterfaces() = 0;

    virtual OpenResult Open(const std::string& path, HidAccess access) = 0;

    // Where the device carrying the interface `path` is attached; empty when that cannot be
    // read (a device that left, a backend that has no such notion).
    virtual HidLocation Locate(const std::string& path) {
        (void)path;
        return {};
    }

    // Holds the controller at `port` for this program until the hold is destroyed; while it is
    // held, other programs' opens of an interface at that port for data are refused as InUse.
    // A backend on which programs cannot meet on one controller (the simulated bus, whose
    // controllers live in one program) holds every port without asking anyone.
    virtual PortClaim ClaimPort(const std::string& port) {
        (void)port;
        return {std::make_unique<PortHold>(), {}};
    }

    // The records of the interfaces that `filter` keeps, in the order of EnumerateInterfaces.
    // Every program's question "which controllers are there" is answered from here, so that
    // they all see the same devices through the same rules. An interface that cannot be opened
    // for a query, or whose attributes or capabilities cannot be read, is left out.
    std::vector<HidInterfaceRecord> EnumerateRecords(const HidInterfaceFilter& filter = {});
};

}  // namespace irtouch
