#pragma once
// One simulated controller run as a real HID device through the kernel's uhid interface: the
// controller logic of SimController, with the kernel's HID core in place of the simulated bus.
//
// The device reads the events the kernel queues on its uhid file (an output report written to the
// hidraw node, a set-report request), hands each output report to the controller, and sends the
// reply as an input report when it is due: `latency_us` after the output report arrived, or
// kLateReplyMs later for a late reply. A controller that restarts into its other mode leaves once
// its reply has gone out (the kernel has queued it for every open hidraw handle by then), so the
// device is destroyed and, `replug_ms` later, created again under the other mode's identity: a
// real re-enumeration with a new hidraw node. A controller that unplugs itself by fault is
// destroyed and stays away.
//
// Time is passed in by the caller, so that the event loop reads the clock and tests do not.
// Nothing here is thread-safe; one event loop drives every device.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "link/report_frame.h"
#include "sim/sim_controller.h"
#include "sim/sim_options.h"

namespace irtouch::sim {

// Receives one line of what the device does, for the user's terminal.
using UhidLog = std::function<void(const std::string& line)>;

class UhidDevice {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // `fd` is an open /dev/uhid (or a stand-in); the device does not own it. `index` names the
    // controller in messages and in the device's physical path.
    UhidDevice(int fd, std::size_t index, const ControllerOptions& options, UhidLog log = {});
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    // Creates the device in the mode the options give. False with Error() set when the kernel
    // refuses the request.
    bool Start();

    // Reads and handles one event from the fd; `now` is when it arrived. Returns true when the
    // fd had nothing to read as well. False with Error() set when the fd failed.
    bool HandleEvent(TimePoint now);

    // Sends the replies that are due at `now`, and runs a departure or return that is due.
    // False with Error() set when the kernel refused a request.
    bool RunDue(TimePoint now);

    // The earliest moment RunDue has something to do, if any.
    std::optional<TimePoint> NextDue() const;

    // Destroys the device if it is present; nothing is sent any more.
    void Stop();

    int Fd() const { return m_fd; }
    bool Present() const { return m_present; }
    const SimController& Controller() const { return m_controller; }
    const std::string& Error() const { return m_error; }

private:
    struct PendingReply {
        TimePoint due;
        Report report;
    };

    bool Create();
    bool Destroy();
    bool SendEvent(const void* event, std::size_t size, const char* what);
    void HandleOutputReport(const uint8_t* data, std::size_t size, TimePoint now);
    void Log(const std::string& line) const;

    int m_fd;
    std::size_t m_index;
    SimController m_controller;
    UhidLog m_log;
    bool m_present = false;
    bool m_unplugged = false;
    std::deque<PendingReply> m_replies;  // by due time; equal ones in the order queued
    std::optional<TimePoint> m_leaveAt;   // a restart announced: leave once the replies are out
    std::optional<TimePoint> m_returnAt;  // away for a restart: come back then
    std::string m_error;
};

}  // namespace irtouch::sim
