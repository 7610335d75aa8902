#pragma once
// The device watcher: tells the viewer's window when a HID interface arrives or leaves, so that it
// can say "connected" or "removed" without polling. It reports changes only; which devices are
// present at start-up is the device lister's business.
//
// Every interface is named the way Windows names a HID interface,
// `\\?\HID#Vid_%04x&Pid_%04x#<instance>` with lower-case hex digits, so that the window matches
// the same text on every system. A backend is one of: udev on Linux, the simulated bus, or
// (planned) a Windows backend; no type of any one operating system or toolkit appears here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace irtouch {

enum class DeviceChange {
    Arrival,         // an interface has appeared and can be opened
    RemoveComplete,  // an interface has gone; handles on it fail from now on
};

// One change as a backend reports it: what changed, the interface's name, and the port of the
// device it belongs to (as HidPlatform::Locate gives it), so that a program that serves the
// controller at one port can leave the others' changes alone. The port is empty where the
// backend cannot tell it, as for some removals, whose device is gone by then.
struct WatchedChange {
    DeviceChange change = DeviceChange::Arrival;
    std::string interfacePath;
    std::string port;
};

class DeviceWatcher {
public:
    using Handler = std::function<void(DeviceChange change, const std::string& interfacePath)>;
    using ChangeHandler = std::function<void(const WatchedChange& change)>;

    virtual ~DeviceWatcher();

    // Starts watching. The handler is always called on the thread that called Start, from that
    // thread's Qt event loop, never from inside Start or Stop; that thread must run such a loop.
    // Returns false, with `error` saying why in words for the user, when the watching cannot be
    // set up or the watcher is already started; the handler is then never called.
    bool Start(Handler handler, std::string& error);

    // Start with the whole change handed over, its port included; the same rules hold.
    virtual bool Watch(ChangeHandler handler, std::string& error) = 0;

    // Stops watching: after Stop returns the handler is not called again, not even for changes
    // that happened before. Harmless when not started. The handler itself may call Stop, and may
    // destroy the watcher. Call it on the thread that called Start; the destructor stops too.
    virtual void Stop() = 0;
};

// The name of a HID interface as handed to the handler. A '#' in `instance` would end the
// instance part early for anyone splitting the path at '#', so it is written as '_'.
std::string HidInterfacePath(uint16_t vendorId, uint16_t productId, std::string_view instance);

}  // namespace irtouch
