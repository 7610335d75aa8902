#pragma once
// Where a USB entry of sysfs sits in the USB topology, read from its name alone, and the order
// in which the device lister lists entries. The kernel names a root hub `usbB`, a device
// `B-P.P...` after its bus and the ports leading to it, and an interface `<device>:C.I` after its
// configuration and interface numbers, the root hub's interfaces taking the device part `B-0`.

#include <string>
#include <string_view>
#include <vector>

namespace irtouch {

struct UsbTopologyKey {
    bool parsed = false;  // false for a name of no known form
    unsigned long bus = 0;
    std::vector<unsigned long> ports;  // empty for the root hub
    bool isInterface = false;
    unsigned long configuration = 0;
    unsigned long interface = 0;
};

UsbTopologyKey ParseUsbTopology(std::string_view name);

struct UsbTopologyEntry {
    std::string name;
    UsbTopologyKey key;  // ParseUsbTopology(name)
};

// The order of a walk through the USB tree: buses by number; within a bus the root hub first,
// then each device followed by its interfaces (by configuration, then interface number) and then
// by the devices behind it, ports compared as numbers so that port 10 comes after port 2. A name
// of no known form sorts after every known one, by its bytes; the name itself breaks any
// remaining tie. A strict weak order, as sorting needs.
bool UsbTopologyLess(const UsbTopologyEntry& a, const UsbTopologyEntry& b);

// The sysfs name of the device an interface belongs to: the part before ':', except that a root
// hub's interfaces say `B-0` where the hub itself is `usbB`.
std::string UsbParentDeviceName(std::string_view interfaceName);

}  // namespace irtouch
