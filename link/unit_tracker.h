#pragma once
// UnitTracker: which units a station serves as controllers are plugged in and pulled out, told
// apart by the port they are plugged into.
//
// A controller at a port where no unit is being served is a new unit, served once. While it is
// served, whatever happens at its port is its own doing (it leaves and comes back as it switches
// modes), so nothing there starts another. Once served, the port waits for the unit to be pulled
// out: a removal at the port, or a look that finds the port empty; what arrives after that is
// the next unit. A unit that is gone when its service ends (pulled out in the middle) frees its
// port at once.
//
// Changes may be told late (udev hands them on after the fact), so a removal that the unit's own
// last mode switch caused may come after its service has ended. A removal frees a served port
// only when it is of the interface the unit had at the end, named by the start of the interface
// name the watcher gives (`\\?\HID#Vid_1aad&Pid_000f#`, HidInterfacePath with no instance):
// one that names the unit's other mode is its switch, told late.
//
// A removal may also not be told at all (no udev daemon runs; a device with no USB parent, whose
// removal names no port), and a unit may be replaced between two looks. So a served port whose
// controller is another plugging-in than the one the unit ended as (HidLocation::plug, which the
// system names afresh at every arrival) is free too: that controller is the next unit.
//
// Pure bookkeeping: the caller tells it what the system showed and starts the work it is told
// to start, so it is tested without a bus, a thread or a clock.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace irtouch {

class UnitTracker {
public:
    enum class PortState { Free, Serving, Served };

    // The controller a unit ended as: the start of its interface's name (its ids) and which
    // plugging-in it is (empty where the system cannot tell).
    struct Final {
        std::string interfaceHead;
        std::string plug;
    };

    // The ports that have a controller now, each with which plugging-in it is. Returns the ports
    // whose new unit is to be served, in port order; each is Serving from now on.
    std::vector<std::string> Look(const std::map<std::string, std::string>& present);
    // A controller left the port; `interfacePath` as the watcher names it.
    void Removed(const std::string& port, const std::string& interfacePath);
    // The unit at `port` has been served: `final`, the controller at its port now; none when the
    // port is empty.
    void Finished(const std::string& port, std::optional<Final> final);

    PortState StateOf(const std::string& port) const;
    // Units being served now.
    std::size_t Serving() const;

private:
    struct Port {
        PortState state = PortState::Free;
        Final final;  // while Served
    };
    std::map<std::string, Port> m_ports;  // a port not named is Free
};

}  // namespace irtouch
