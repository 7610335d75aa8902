/*
 * Finds hidraw devices through sysfs and lists, opens, locates and locks them. EnumerateInterfaces
 * makes the paths that Open and Locate parse back into a node number, and that number leads to the
 * sysfs entry. An open for data then takes the node's descriptor, the node's lock and the port's
 * lock, in that order, and hands all three to the handle. ClaimPort takes the same port lock
 * without opening a node. The object keeps only its three folders, so sysfs is read afresh on each
 * call.
 */
#include "platform/linux/hidraw_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/linux/hid_uevent.h"
#include "platform/linux/hidraw_handle.h"
#include "platform/linux/hidraw_path.h"
#include "platform/linux/node_lock.h"
#include "platform/linux/sysfs_entry.h"
#include "platform/linux/usb_instance_id.h"
#include "platform/linux/usb_topology.h"

namespace irtouch {

namespace {

// Paths are joined with "/", so a trailing one on a root would double up.
std::string WithoutTrailingSlashes(std::string root) {
    while (!root.empty() && root.back() == '/') root.pop_back();
    // A root of "/" ends up empty, which still joins correctly: "" + "/hidraw0".
    return root;
}

std::vector<unsigned> ListHidrawNumbers(const std::string& sysfsRoot) {
    std::vector<unsigned> numbers;
    DIR* directory = ::opendir(sysfsRoot.empty() ? "/" : sysfsRoot.c_str());
    // A root that cannot be opened looks the same to the caller as one without devices.
    if (directory == nullptr) return numbers;
    while (const dirent* entry = ::readdir(directory)) {
        if (const std::optional<unsigned> number = ParseHidrawName(entry->d_name))
            numbers.push_back(*number);
    }
    ::closedir(directory);
    // Directory order is arbitrary; numeric order puts hidraw2 before hidraw10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// O_NONBLOCK matters to the handle: it waits in poll() against a deadline, and a read or write
// that blocked afterwards would overrun it. A query would fall through to O_RDWR here, but Open
// does not ask for flags in that case.
int OpenFlags(HidAccess access) {
    const int mode = access == HidAccess::Read    ? O_RDONLY
                     : access == HidAccess::Write ? O_WRONLY
                                                  : O_RDWR;
    // O_NOCTTY: a node that is really a terminal (as in tests) must never become ours.
    return mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
}

// ENODEV and ENXIO come from a node whose device is gone, so they count as not found, just like a
// missing node.
OpenFailure FailureForOpenError(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return OpenFailure::AccessDenied;
        case ENOENT:
        case ENODEV:
        case ENXIO: return OpenFailure::NotFound;
        default: return OpenFailure::Other;
    }
}

std::string InUseText(const std::string& where, const LockHolder& holder) {
    return "the controller at " + where + " is in use by " + DescribeHolder(holder) +
           ": wait for it to finish";
}

// Carries a port's lock behind the PortHold interface; destroying the object gives up its share
// through the destructor of NodeLockHold.
class PortLockHold final : public PortHold {
public:
    explicit PortLockHold(NodeLockHold lock) : m_lock(std::move(lock)) {}

private:
    NodeLockHold m_lock;
};

OpenResult Refuse(OpenFailure failure, std::string detail) {
    OpenResult result;
    result.failure = failure;
    result.detail = std::move(detail);
    return result;
}

OpenResult RefuseInUse(const std::string& where, const LockHolder& holder) {
    OpenResult result = Refuse(OpenFailure::InUse, InUseText(where, holder));
    result.holder = DescribeHolder(holder);
    return result;
}

}  // namespace

HidrawPlatform::HidrawPlatform(std::string sysfsRoot, std::string deviceRoot,
                               std::string lockFolder)
    : m_sysfsRoot(WithoutTrailingSlashes(std::move(sysfsRoot))),
      m_deviceRoot(WithoutTrailingSlashes(std::move(deviceRoot))),
      m_lockFolder(WithoutTrailingSlashes(std::move(lockFolder))) {}

std::vector<std::string> HidrawPlatform::EnumerateInterfaces() {
    std::vector<std::string> paths;
    for (const unsigned number : ListHidrawNumbers(m_sysfsRoot)) {
        // The sysfs entry has the same name as the node, so the node path builder serves here with
        // the sysfs root.
        const SysfsEntry entry = ReadSysfsEntry(HidrawNodePath(m_sysfsRoot, number));
        // An entry that cannot be used is still listed once, so that opening it explains why
        // rather than the device silently missing from the list.
        const size_t count = entry.status == SysfsEntry::Status::Ok ? entry.collections.size() : 1;
        for (size_t index = 0; index < count; ++index)
            paths.push_back(HidrawInterfacePath(m_deviceRoot, number, index, count));
    }
    return paths;
}

// Everything sysfs can tell is checked before the node is touched, so a bad path or an unusable
// entry is refused without opening anything.
OpenResult HidrawPlatform::Open(const std::string& path, HidAccess access) {
    const std::optional<HidrawInterfaceAddress> address =
        ParseHidrawInterfacePath(m_deviceRoot, path);
    if (!address) return Refuse(OpenFailure::NotFound, path + ": not a hidraw interface path");

    const SysfsEntry entry = ReadSysfsEntry(HidrawNodePath(m_sysfsRoot, address->number));
    if (entry.status == SysfsEntry::Status::Missing)
        return Refuse(OpenFailure::NotFound, path + ": no such device (" + entry.error + ")");
    if (entry.status == SysfsEntry::Status::Unusable)
        return Refuse(OpenFailure::Other, path + ": " + entry.error);

    const size_t count = entry.collections.size();
    const size_t index = address->collectionIndex.value_or(0);
    // The path must have the form enumeration gives this node: with three collections plain
    // "hidraw3" is refused, with one "hidraw3&col01" is. The index test also catches an entry with
    // no collections, where index 0 is not below count 0.
    if (address->collectionIndex.has_value() != (count > 1) || index >= count)
        return Refuse(OpenFailure::NotFound, path + ": the node carries " +
                                                 std::to_string(count) + " collection(s)");
    const TopLevelCollection& collection = entry.collections[index];
    HidCaps caps;
    caps.usagePage = collection.usagePage;
    caps.usage = collection.usage;
    caps.inputReportByteLength = collection.inputReportByteLength;
    caps.outputReportByteLength = collection.outputReportByteLength;
    // Only a shared node carries reports of other collections that a read must pass over.
    const std::vector<uint8_t> acceptedIds =
        count > 1 ? collection.reportIds : std::vector<uint8_t>();

    // Stays -1 for a query, which makes the handle refuse transfers.
    int fd = -1;
    NodeLockHold lock;
    NodeLockHold portLock;
    if (access != HidAccess::Query) {
        const std::string node = HidrawNodePath(m_deviceRoot, address->number);
        fd = ::open(node.c_str(), OpenFlags(access));
        if (fd < 0) {
            // Saved at once, since building the strings below may change errno.
            const int error = errno;
            const std::string where = node == path ? node : path + " (node " + node + ")";
            return Refuse(FailureForOpenError(error),
                          where + ": " + std::generic_category().message(error));
        }
        // One program drives a controller at a time; the opens of this one share its locks:
        // the node's, and the port's, which another program may hold while the controller is
        // away in another mode.
        LockHolder holder;
        lock = LockNode(fd, holder);
        // Empty when the device cannot be placed; the node's lock alone is then enough.
        const std::string port = Locate(path).port;
        if (lock && !port.empty()) portLock = LockPort(m_lockFolder, port, holder);
        // No handle owns the descriptor yet, so it is closed here. A node lock already taken is
        // given up when `lock` goes out of scope.
        if (!lock || (!port.empty() && !portLock)) {
            ::close(fd);
            return RefuseInUse(port.empty() ? path : "port " + port, holder);
        }
    }
    OpenResult result;
    result.handle = std::make_unique<HidrawHandle>(fd, access, entry.attributes, caps, acceptedIds,
                                                   std::move(lock), std::move(portLock));
    return result;
}

// Sets either hold or detail. If this program already holds the port through an open handle, the
// claim shares that lock and succeeds.
PortClaim HidrawPlatform::ClaimPort(const std::string& port) {
    PortClaim claim;
    LockHolder holder;
    NodeLockHold lock = LockPort(m_lockFolder, port, holder);
    if (lock)
        claim.hold = std::make_unique<PortLockHold>(std::move(lock));
    else
        claim.detail = InUseText("port " + port, holder);
    return claim;
}

HidLocation HidrawPlatform::Locate(const std::string& path) {
    namespace fs = std::filesystem;
    const std::optional<HidrawInterfaceAddress> address =
        ParseHidrawInterfacePath(m_deviceRoot, path);
    if (!address) return {};
    std::error_code error;
    // The links must be resolved first, because parent_path() works on the text alone: on the
    // unresolved path it would give the class entry, not the device's real parent.
    const fs::path hidDevice =
        fs::canonical(HidrawNodePath(m_sysfsRoot, address->number) + "/device", error);
    if (error) return {};

    HidLocation location;
    location.plug = hidDevice.filename().string();
    const fs::path parent = hidDevice.parent_path();
    // USB interface directories have this attribute, so it tells a USB parent from others. A
    // failed check counts as absent.
    if (fs::exists(parent / "bInterfaceNumber", error)) {
        location.port = UsbParentDeviceName(parent.filename().string());
        // An interface's directory lies inside that of its USB device, where the IDs and serial
        // are kept.
        const std::string usbDevice = parent.parent_path().string();
        UsbAttributeTexts texts;
        texts.idVendor = ReadSysfsAttribute(usbDevice + "/idVendor");
        texts.idProduct = ReadSysfsAttribute(usbDevice + "/idProduct");
        texts.serial = ReadSysfsAttribute(usbDevice + "/serial");
        const DeviceEntry entry = MakeUsbDeviceEntry(location.port, texts);
        // Without readable IDs the port is still reported, only the instance ID stays empty.
        if (entry.idReadable) location.instanceId = entry.instanceId;
        if (texts.serial && !texts.serial->empty()) location.serial = texts.serial;
        return location;
    }

    const std::optional<std::string> uevent = ReadSysfsAttribute(hidDevice.string() + "/uevent");
    if (!uevent) return {};
    const std::string name = hidDevice.filename().string();
    location.port = UsbHidInstancePart(UeventValue(*uevent, "HID_UNIQ"), name);
    const std::optional<HidUeventId> identity = ParseHidUeventId(*uevent);
    // The casts below would cut a wider value short, 0x12345 becoming 0x2345, and so name a
    // different device.
    if (identity && identity->bus == kHidBusUsb && identity->vendor <= 0xFFFF &&
        identity->product <= 0xFFFF)
        location.instanceId = UsbInstanceId(static_cast<uint16_t>(identity->vendor),
                                            static_cast<uint16_t>(identity->product),
                                            location.port);
    // Plug and port are returned even when the identity gave no instance ID.
    return location;
}

}  // namespace irtouch
