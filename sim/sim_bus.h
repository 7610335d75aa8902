#pragma once
// SimBus: a HidPlatform whose interfaces are simulated controllers, used by `--simulate` in
// place of the operating system's HID stack.
//
// Each attached controller shows one interface, path "sim:N" with N its index in the order the
// controllers were added. A handle behaves as a HID driver's does: every handle open for reading
// buffers the input reports that arrive while it is open (64 at most, the oldest dropped), and
// every transfer on a handle of a controller that has left the bus fails with Lost, even after
// the controller comes back.
//
// Timing follows an interrupt endpoint polled once per `latency_us`: transfers complete on a grid
// of that period anchored at the bus's creation, a write at the next grid point and its reply
// one period later. With latency 0 nothing waits.
//
// Time-outs: a negative timeoutMs waits without limit and 0 only looks.
//
// Mode switches: a controller that restarts in its other mode (answering 0x10 in normal mode or
// 0x03 in download mode, or taking the forced switch's vendor message) leaves the bus by itself
// and returns under the other mode's identity. Its reply must still reach the host, which reads
// it after writing the command, so the controller leaves at the moment a handle takes that reply
// (on the reading thread, before the read returns; the next transfer on any old handle is Lost),
// or kSwitchGraceMs after the reply was due when no handle takes it: no reply at all, no handle
// open for reading, or a host that never reads. Reports that arrive in between are not answered.
// After `replug_ms` away it is attached again under its new identity, at a new generation. The
// bus's own timer thread runs the departures after the grace and every return; it is stopped
// and joined by the destructor. A manual Detach before the controller has left cancels its
// departure, and the restart then completes at the next Attach; a manual Attach while it is away
// brings it back at once, restarted, in place of the scheduled return. A controller that unplugs
// itself by fault behaves as if detached.
//
// Time: transfers, their time-outs and the switch's grace and return are measured on the clock
// the bus is given (the steady clock unless told), which must outlive the bus and its handles.
// A simulated clock (sim/sim_clock.h) lets tests wait out time-outs at no cost in wall time.
//
// Thread safety: every member may be called from any thread; handles may be used on one thread
// while another attaches, detaches or opens.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_platform.h"
#include "platform/wait_clock.h"
#include "sim/sim_controller.h"
#include "sim/sim_options.h"

namespace irtouch::sim {

enum class BusEvent { Arrival, Removal };

// Told about every arrival and removal, with the interface path and the USB identity that the
// controller arrived or left under (taken when the change happened, so a removal names the
// identity that the matching arrival named, even when a mode switch has changed it since). It
// runs on the thread that caused the change (the caller of Attach, Detach or AddController, the
// thread whose transfer made a controller unplug itself or whose read took the reply after which
// it left, or the bus's timer thread for the other departures and returns of a mode switch) after
// the bus has been unlocked, so it may call the bus; events are delivered one at a time and in
// the order they happened, and the change has been delivered when the call that caused it
// returns. A notification in progress holds up other threads' changes until it returns, so a
// listener should hand the event on rather than wait for a lock that such a thread may hold.
using BusListener =
    std::function<void(BusEvent event, const std::string& path, const UsbIdentity& identity)>;

inline constexpr std::size_t kHandleQueueLength = 64;
inline constexpr uint16_t kSimVersionNumber = 0x0100;

// How long a controller that has answered with a mode switch waits for a handle to take the
// reply before it leaves anyway. Longer than the host's reply time-out (800 ms), so that a host
// that reads in time always finds the reply.
inline constexpr int kSwitchGraceMs = 1000;

// The instance ID of a simulated controller: its identity, with its port as the instance part,
// as a real device with that port as its unique id is listed.
std::string InstanceId(const UsbIdentity& identity, const std::string& port);

class SimBus final : public HidPlatform {
public:
    explicit SimBus(WaitClock& clock = SteadyWaitClock());
    // Adds every controller of `options`, attached.
    explicit SimBus(const SimOptions& options, WaitClock& clock = SteadyWaitClock());
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Returns the new controller's index. A controller whose options give times to arrive or
    // leave is plugged in and pulled out at those times after the bus began, by the bus's timer
    // thread (and told as any arrival or removal); one with a time to arrive is not attached
    // before it.
    std::size_t AddController(const ControllerOptions& options, bool attached = true);
    std::size_t ControllerCount() const;

    // Each returns false when the controller does not exist or is already in that state. Attach
    // completes a pending restart (see above).
    bool Attach(std::size_t index);
    bool Detach(std::size_t index);
    bool IsAttached(std::size_t index) const;

    static std::string PathOf(std::size_t index);
    // The index named by a path of this bus's form, whether or not such a controller exists.
    static std::optional<std::size_t> IndexOf(const std::string& path);

    // Replaces the listener; an empty one stops the notifications. Waits for a notification in
    // progress on another thread to finish.
    void SetListener(BusListener listener);

    // Runs `inspect` with the bus locked, so that no transfer changes the controller meanwhile.
    // `inspect` must not call the bus. Returns false when there is no such controller.
    bool Inspect(std::size_t index, const std::function<void(const SimController&)>& inspect) const;
    ControllerCounters Counters(std::size_t index) const;

    std::vector<std::string> EnumerateInterfaces() override;
    OpenResult Open(const std::string& path, HidAccess access) override;
    // The controller's port (ControllerPort of its options) and its instance ID under the
    // identity it has now, whether or not it is attached.
    HidLocation Locate(const std::string& path) override;
    // The port of the controller at `index`; empty when there is none.
    std::string PortOf(std::size_t index) const;

    struct State;  // shared with the handles, which may outlive the bus

private:
    std::shared_ptr<State> m_state;
    std::thread m_timers;  // departures after the grace and returns of mode switches
};

}  // namespace irtouch::sim
