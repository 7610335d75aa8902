#include "tests/platform/linux/udev_event_injector.h"

#include <endian.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace irtouch::testing {

namespace {

// udev announces processed devices on this group; the kernel's own announcements use group 1.
constexpr uint32_t kUdevGroup = 2;

// The header libudev puts in front of a device's properties. A monitor's socket filter checks the
// magic number and compares the subsystem hash with the ones it is filtering for, so both must be
// right for a message to get through at all.
struct MonitorMessageHeader {
    char prefix[8];
    uint32_t magic;  // big-endian
    uint32_t headerSize;
    uint32_t propertiesOffset;
    uint32_t propertiesLength;
    uint32_t subsystemHash;  // big-endian
    uint32_t devtypeHash;    // big-endian; 0 when the device has no type
    uint32_t tagBloomHigh;
    uint32_t tagBloomLow;
};

constexpr uint32_t kMonitorMagic = 0xfeedcafe;

// MurmurHash2 with seed 0, the hash libudev filters subsystems by.
uint32_t MurmurHash2(const std::string& text) {
    constexpr uint32_t m = 0x5bd1e995;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    size_t length = text.size();
    uint32_t h = static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = 0;
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    switch (length) {
        case 3: h ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
        case 1:
            h ^= data[0];
            h *= m;
            break;
        default: break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

UdevEventInjector::~UdevEventInjector() {
    if (m_socket >= 0) ::close(m_socket);
}

bool UdevEventInjector::Open(std::string& error) {
    if (::unshare(CLONE_NEWNET) != 0) {
        error = Reason("cannot enter a network namespace of this test's own");
        return false;
    }
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (m_socket < 0) {
        error = Reason("cannot open a netlink socket");
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = Reason("cannot bind the netlink socket");
        return false;
    }
    return true;
}

bool UdevEventInjector::Send(const std::string& action, const std::string& subsystem,
                             const std::string& devpath, std::string& error) {
    // libudev refuses a device without a sequence number.
    std::string properties;
    for (const std::string& property :
         {"ACTION=" + action, "DEVPATH=" + devpath, "SUBSYSTEM=" + subsystem,
          "SEQNUM=" + std::to_string(++m_sequence)}) {
        properties += property;
        properties += '\0';
    }

    MonitorMessageHeader header{};
    std::memcpy(header.prefix, "libudev", 8);
    header.magic = htobe32(kMonitorMagic);
    header.headerSize = sizeof header;
    header.propertiesOffset = sizeof header;
    header.propertiesLength = static_cast<uint32_t>(properties.size());
    header.subsystemHash = htobe32(MurmurHash2(subsystem));

    iovec parts[2] = {{&header, sizeof header}, {properties.data(), properties.size()}};
    sockaddr_nl destination{};
    destination.nl_family = AF_NETLINK;
    destination.nl_groups = kUdevGroup;
    // Monitors ignore messages that do not come from root, so the sender's credentials go along.
    ucred credentials{::getpid(), 0, 0};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof credentials)] = {};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* item = CMSG_FIRSTHDR(&message);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_CREDENTIALS;
    item->cmsg_len = CMSG_LEN(sizeof credentials);
    std::memcpy(CMSG_DATA(item), &credentials, sizeof credentials);

    if (::sendmsg(m_socket, &message, 0) < 0) {
        error = Reason("cannot broadcast a udev event");
        return false;
    }
    return true;
}

}  // namespace irtouch::testing
