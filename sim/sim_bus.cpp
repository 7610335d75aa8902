#include "sim/sim_bus.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/device_lister.h"

namespace irtouch::sim {

namespace {

using TimePoint = WaitClock::TimePoint;

// Marks a reply that is due as soon as it is queued, so that latency 0 needs no clock reading.
constexpr TimePoint kDueAtOnce{};

constexpr uint16_t kUsagePage = 0xFF00;
constexpr uint16_t kUsage = 1;
constexpr std::string_view kPathPrefix = "sim:";

class SimHandle;

}  // namespace

// Where a controller stands in a switch of mode.
enum class SwitchStage {
    None,
    Leaving,  // restarting: it leaves when its reply is taken or the grace runs out
    Away,     // off the bus until its return
};

// One controller on the bus. Slots are never removed, so handles may keep references to them.
struct Slot {
    Slot(const ControllerOptions& options, std::size_t index)
        : controller(options), index(index), port(ControllerPort(options, index)),
          period(std::chrono::microseconds(options.latencyUs)),
          replug(std::chrono::milliseconds(options.replugMs)) {}

    SimController controller;
    const std::size_t index;
    const std::string port;  // where it is plugged in, whichever mode it is in
    const std::chrono::microseconds period;
    const std::chrono::milliseconds replug;
    bool attached = false;
    // Bumped at every removal; a handle opened under an older generation is lost for good.
    uint64_t generation = 0;
    std::vector<SimHandle*> readers;
    // Wakes every transfer waiting on this controller: for a reply, a grid point or a removal.
    std::condition_variable wake;

    SwitchStage switching = SwitchStage::None;
    // Names the one scheduled step of a switch that is still valid: bumped whenever a step is
    // scheduled, taken or cancelled, so that an older timer or an older reply finds it changed.
    uint64_t switchSerial = 0;
};

struct BusChange {
    BusEvent event;
    std::string path;
    UsbIdentity identity;
};

// A scheduled step of a mode switch: valid while the slot's serial still equals `serial`.
struct SwitchTimer {
    TimePoint due;
    std::size_t index;
    uint64_t serial;
};

// A controller plugged in (`arrive`) or pulled out at a time of the bus's schedule.
struct PlugTimer {
    TimePoint due;
    std::size_t index;
    bool arrive;
};

struct SimBus::State {
    explicit State(WaitClock& clock) : clock(clock), start(clock.Now()) {}

    WaitClock& clock;
    mutable std::mutex mutex;
    const TimePoint start;
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<BusChange> events;
    std::vector<SwitchTimer> timers;    // unordered; a handful at most
    std::vector<PlugTimer> plugs;       // the schedule's arrivals and departures, unordered
    std::condition_variable timerWake;  // a timer was added, or the bus is closing
    bool closing = false;

    // Held while notifying, so that notifications stay in order and SetListener can wait for
    // one in progress. Recursive, so that a listener may itself attach or detach. Always taken
    // before `mutex`, never while holding it.
    std::recursive_mutex listenerMutex;
    BusListener listener;

    // The first grid point strictly after `now`.
    TimePoint NextGridPoint(TimePoint now, std::chrono::microseconds period) const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start);
        return start + period * (elapsed / period + 1);
    }

    // Every attach, by a caller or at the end of a switch, completes a pending restart first, so
    // the controller arrives under its new identity, and ends any switch in progress.
    void AttachLocked(Slot& slot) {
        EndSwitchLocked(slot);
        slot.controller.Restart();
        slot.attached = true;
        events.push_back({BusEvent::Arrival, PathOf(slot.index), slot.controller.Identity()});
    }

    void RemoveLocked(Slot& slot) {
        slot.attached = false;
        ++slot.generation;
        slot.readers.clear();
        clock.NotifyAll(slot.wake);
        events.push_back({BusEvent::Removal, PathOf(slot.index), slot.controller.Identity()});
    }

    // A removal that the controller did not choose (Detach, an unplug fault) ends its switch;
    // a restart it had begun completes when it is attached again.
    void DetachLocked(Slot& slot) {
        EndSwitchLocked(slot);
        RemoveLocked(slot);
    }

    void EndSwitchLocked(Slot& slot) {
        slot.switching = SwitchStage::None;
        ++slot.switchSerial;
    }

    void ScheduleLocked(Slot& slot, SwitchStage step, TimePoint due) {
        slot.switching = step;
        ++slot.switchSerial;
        timers.push_back({due, slot.index, slot.switchSerial});
        clock.NotifyAll(timerWake);
    }

    // The controller has answered with a restart: it stays until `graceEnd` unless a handle
    // takes the reply tagged with the serial this returns.
    uint64_t BeginLeavingLocked(Slot& slot, TimePoint graceEnd) {
        ScheduleLocked(slot, SwitchStage::Leaving, graceEnd);
        return slot.switchSerial;
    }

    void LeaveLocked(Slot& slot) {
        RemoveLocked(slot);
        ScheduleLocked(slot, SwitchStage::Away, clock.Now() + slot.replug);
    }

    // Called by a handle that has just taken a reply tagged with `token`.
    bool LeaveIfTokenLocked(Slot& slot, uint64_t token) {
        if (slot.switching != SwitchStage::Leaving || slot.switchSerial != token) return false;
        LeaveLocked(slot);
        return true;
    }

    // The schedule's step for a controller: plugged in, unless it is there already; pulled
    // out, for good: a switch in progress ends, so a controller away restarting never returns.
    void PlugLocked(const PlugTimer& plug) {
        Slot& slot = *slots[plug.index];
        if (plug.arrive) {
            if (!slot.attached) AttachLocked(slot);
        } else if (slot.attached) {
            DetachLocked(slot);
        } else {
            EndSwitchLocked(slot);
        }
    }

    // Runs on the bus's timer thread until the bus closes: takes each switch step and each step
    // of the schedule when it falls due, and delivers the changes it made.
    void RunTimers() {
        std::unique_lock lock(mutex);
        while (!closing) {
            const auto earlier = [](const auto& a, const auto& b) { return a.due < b.due; };
            const auto next = std::min_element(timers.begin(), timers.end(), earlier);
            const auto nextPlug = std::min_element(plugs.begin(), plugs.end(), earlier);
            const bool plugFirst =
                nextPlug != plugs.end() && (next == timers.end() || nextPlug->due <= next->due);
            if (next == timers.end() && !plugFirst) {
                clock.Wait(lock, timerWake, WaitClock::kNever);
                continue;
            }
            // A copy: the wait unlocks the bus, and a timer added meanwhile may move the vector.
            const TimePoint due = plugFirst ? nextPlug->due : next->due;
            if (clock.Now() < due) {
                clock.Wait(lock, timerWake, due);
                continue;
            }
            if (plugFirst) {
                const PlugTimer plug = *nextPlug;
                plugs.erase(nextPlug);
                PlugLocked(plug);
            } else {
                const SwitchTimer timer = *next;
                timers.erase(next);
                Slot& slot = *slots[timer.index];
                if (slot.switchSerial != timer.serial) continue;  // taken or cancelled meanwhile
                if (slot.switching == SwitchStage::Leaving) {
                    LeaveLocked(slot);
                } else if (slot.switching == SwitchStage::Away) {
                    AttachLocked(slot);
                }
            }
            lock.unlock();
            DeliverEvents();
            lock.lock();
        }
    }

    // Hands queued events to the listener; called without `mutex` held.
    void DeliverEvents() {
        std::lock_guard notifying(listenerMutex);
        for (;;) {
            BusChange change;
            {
                std::lock_guard lock(mutex);
                if (events.empty()) return;
                change = std::move(events.front());
                events.pop_front();
            }
            // A copy, so that a listener that replaces itself does not destroy the function
            // that is running.
            const BusListener current = listener;
            if (current) current(change.event, change.path, change.identity);
        }
    }
};

namespace {

class SimHandle final : public HidHandle {
public:
    SimHandle(std::shared_ptr<SimBus::State> state, Slot& slot, HidAccess access)
        : m_state(std::move(state)), m_slot(slot), m_access(access),
          m_generation(slot.generation) {}

    ~SimHandle() override {
        std::lock_guard lock(m_state->mutex);
        auto& readers = m_slot.readers;
        readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
    }

    // Queues one input report; the caller holds the bus mutex. A full queue drops its oldest
    // report, as the HID driver's ring buffer does. A non-zero `leaveToken` marks the reply after
    // which the controller leaves the bus for a mode switch.
    void Push(const Report& report, uint8_t length, TimePoint due, uint64_t leaveToken) {
        if (m_count == kHandleQueueLength) {
            m_head = (m_head + 1) % kHandleQueueLength;
            --m_count;
        }
        Entry& entry = m_queue[(m_head + m_count) % kHandleQueueLength];
        entry.report = report;
        entry.length = length;
        entry.due = due;
        entry.leaveToken = leaveToken;
        ++m_count;
    }

    bool GetAttributes(HidAttributes& out) override {
        std::lock_guard lock(m_state->mutex);
        if (LostLocked()) return false;
        const UsbIdentity identity = m_slot.controller.Identity();
        out.vendorId = identity.vendorId;
        out.productId = identity.productId;
        out.versionNumber = kSimVersionNumber;
        return true;
    }

    bool GetCaps(HidCaps& out) override {
        std::lock_guard lock(m_state->mutex);
        if (LostLocked()) return false;
        out.usagePage = kUsagePage;
        out.usage = kUsage;
        out.inputReportByteLength = ReportLength();
        out.outputReportByteLength = ReportLength();
        return true;
    }

    TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) override {
        if (!Writes() || data == nullptr || length == 0) return TransferResult::Failed;
        return Send(data, length, timeoutMs);
    }

    TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                        size_t& received) override {
        received = 0;
        if (!Reads() || buffer == nullptr || capacity == 0) return TransferResult::Failed;

        std::unique_lock lock(m_state->mutex);
        std::optional<TimePoint> deadline;
        for (;;) {
            if (LostLocked()) return TransferResult::Lost;
            TimePoint wakeAt = TimePoint::max();
            if (m_count > 0) {
                const TimePoint due = m_queue[m_head].due;
                if (due == kDueAtOnce || due <= m_state->clock.Now()) {
                    if (Pop(buffer, capacity, received)) {
                        // The controller left as this reply was taken; the host hears of the
                        // removal before the read returns.
                        lock.unlock();
                        m_state->DeliverEvents();
                    }
                    return TransferResult::Ok;
                }
                wakeAt = due;
            }
            if (timeoutMs >= 0) {
                // The clock is read only once a wait is needed, which latency 0 never has.
                const TimePoint now = m_state->clock.Now();
                if (!deadline) deadline = now + std::chrono::milliseconds(timeoutMs);
                if (now >= *deadline) return TransferResult::TimedOut;
                wakeAt = std::min(wakeAt, *deadline);
            }
            m_state->clock.Wait(lock, m_slot.wake, wakeAt);
        }
    }

    bool SetOutputReport(const uint8_t* data, size_t length) override {
        // The control pipe reaches the same controller logic as the interrupt pipe; only a
        // handle with write access may use it.
        if (!Writes() || data == nullptr || length == 0) return false;
        return Send(data, length, -1) == TransferResult::Ok;
    }

private:
    struct Entry {
        Report report{};
        uint8_t length = 0;
        TimePoint due{};
        uint64_t leaveToken = 0;
    };

    bool Reads() const { return m_access == HidAccess::Read || m_access == HidAccess::ReadWrite; }
    bool Writes() const {
        return m_access == HidAccess::Write || m_access == HidAccess::ReadWrite;
    }

    uint8_t ReportLength() const { return m_slot.controller.Options().reportLength; }

    bool LostLocked() const { return !m_slot.attached || m_slot.generation != m_generation; }

    // Takes the oldest report; the caller holds the bus mutex. Returns true when taking it made
    // the controller leave the bus, which the caller then announces once unlocked.
    bool Pop(uint8_t* buffer, size_t capacity, size_t& received) {
        const Entry& entry = m_queue[m_head];
        received = std::min<size_t>(capacity, entry.length);
        std::copy_n(entry.report.begin(), received, buffer);
        const uint64_t token = entry.leaveToken;
        m_head = (m_head + 1) % kHandleQueueLength;
        --m_count;
        return token != 0 && m_state->LeaveIfTokenLocked(m_slot, token);
    }

    // Completes a write at the next grid point (at once with latency 0), gives the report to
    // the controller and queues its reply for every handle open for reading.
    TransferResult Send(const uint8_t* data, size_t length, int timeoutMs) {
        std::unique_lock lock(m_state->mutex);
        if (LostLocked()) return TransferResult::Lost;

        TimePoint due = kDueAtOnce;
        if (m_slot.period.count() > 0) {
            const TimePoint now = m_state->clock.Now();
            const TimePoint done = m_state->NextGridPoint(now, m_slot.period);
            TimePoint until = done;
            if (timeoutMs >= 0) until = std::min(until, now + std::chrono::milliseconds(timeoutMs));
            // Only a removal wakes this wait early; replies for the same controller may wake
            // it spuriously, so the predicate decides.
            m_state->clock.WaitUntil(lock, m_slot.wake, until, [&] { return LostLocked(); });
            if (LostLocked()) return TransferResult::Lost;
            if (until < done) return TransferResult::TimedOut;  // cancelled before it was sent
            due = done + m_slot.period;
        }

        const size_t delivered = std::min<size_t>(length, ReportLength());
        const ControllerResponse response = m_slot.controller.Receive(data, delivered);
        if (response.action == ControllerResponse::Action::Unplug) {
            m_state->DetachLocked(m_slot);
            lock.unlock();
            m_state->DeliverEvents();
            return TransferResult::Ok;
        }
        const bool replies = response.action == ControllerResponse::Action::Reply;
        if (replies && response.late) {
            const TimePoint base = due == kDueAtOnce ? m_state->clock.Now() : due;
            due = base + std::chrono::milliseconds(kLateReplyMs);
        }
        uint64_t leaveToken = 0;
        if (response.restart) {
            // The grace counts from when the reply is due, so a late reply has it in full too.
            const TimePoint replyAt = due == kDueAtOnce ? m_state->clock.Now() : due;
            leaveToken = m_state->BeginLeavingLocked(
                m_slot, replyAt + std::chrono::milliseconds(kSwitchGraceMs));
        }
        if (replies) {
            for (SimHandle* reader : m_slot.readers)
                reader->Push(response.reply, ReportLength(), due, leaveToken);
            m_state->clock.NotifyAll(m_slot.wake);
        }
        // The controller received the report, so the write itself succeeded even when the
        // controller then left the bus.
        return TransferResult::Ok;
    }

    std::shared_ptr<SimBus::State> m_state;
    Slot& m_slot;
    const HidAccess m_access;
    const uint64_t m_generation;
    std::array<Entry, kHandleQueueLength> m_queue{};
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};

}  // namespace

SimBus::SimBus(WaitClock& clock) : m_state(std::make_shared<State>(clock)) {
    // Counted before it starts, so that a simulated clock never lets time pass while the timer
    // thread still has a step to take.
    clock.ThreadStarting();
    m_timers = std::thread([state = m_state.get()] {
        state->RunTimers();
        state->clock.ThreadEnded();
    });
}

SimBus::SimBus(const SimOptions& options, WaitClock& clock) : SimBus(clock) {
    for (const ControllerOptions& controller : options.controllers) AddController(controller);
}

SimBus::~SimBus() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->clock.NotifyAll(m_state->timerWake);
    m_timers.join();
    // Handles may outlive the bus; they find their controller gone and report Lost. Nobody
    // is told, since the listener's owner is going away with the bus.
    std::lock_guard lock(m_state->mutex);
    for (const auto& slot : m_state->slots)
        if (slot->attached) m_state->DetachLocked(*slot);
    m_state->events.clear();
}

std::size_t SimBus::AddController(const ControllerOptions& options, bool attached) {
    std::size_t index = 0;
    {
        std::lock_guard lock(m_state->mutex);
        index = m_state->slots.size();
        m_state->slots.push_back(std::make_unique<Slot>(options, index));
        if (attached && !options.arriveMs) m_state->AttachLocked(*m_state->slots.back());
        const auto at = [this](uint32_t ms) { return m_state->start + std::chrono::milliseconds(ms); };
        if (options.arriveMs) m_state->plugs.push_back({at(*options.arriveMs), index, true});
        if (options.leaveMs) m_state->plugs.push_back({at(*options.leaveMs), index, false});
        if (options.arriveMs || options.leaveMs) m_state->clock.NotifyAll(m_state->timerWake);
    }
    m_state->DeliverEvents();
    return index;
}

std::size_t SimBus::ControllerCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->slots.size();
}

bool SimBus::Attach(std::size_t index) {
    {
        std::lock_guard lock(m_state->mutex);
        if (index >= m_state->slots.size() || m_state->slots[index]->attached) return false;
        m_state->AttachLocked(*m_state->slots[index]);
    }
    m_state->DeliverEvents();
    return true;
}

bool SimBus::Detach(std::size_t index) {
    {
        std::lock_guard lock(m_state->mutex);
        if (index >= m_state->slots.size() || !m_state->slots[index]->attached) return false;
        m_state->DetachLocked(*m_state->slots[index]);
    }
    m_state->DeliverEvents();
    return true;
}

bool SimBus::IsAttached(std::size_t index) const {
    std::lock_guard lock(m_state->mutex);
    return index < m_state->slots.size() && m_state->slots[index]->attached;
}

std::string SimBus::PathOf(std::size_t index) {
    return std::string(kPathPrefix) + std::to_string(index);
}

std::optional<std::size_t> SimBus::IndexOf(const std::string& path) {
    const std::string_view view(path);
    if (view.substr(0, kPathPrefix.size()) != kPathPrefix) return std::nullopt;
    const std::string_view digits = view.substr(kPathPrefix.size());
    // Exactly the form PathOf writes: no sign, no leading zero, nothing after the digits.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::size_t index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index;
}

void SimBus::SetListener(BusListener listener) {
    std::lock_guard notifying(m_state->listenerMutex);
    m_state->listener = std::move(listener);
}

bool SimBus::Inspect(std::size_t index,
                     const std::function<void(const SimController&)>& inspect) const {
    std::lock_guard lock(m_state->mutex);
    if (index >= m_state->slots.size()) return false;
    inspect(m_state->slots[index]->controller);
    return true;
}

ControllerCounters SimBus::Counters(std::size_t index) const {
    ControllerCounters counters;
    Inspect(index, [&](const SimController& controller) { counters = controller.Counters(); });
    return counters;
}

std::vector<std::string> SimBus::EnumerateInterfaces() {
    std::vector<std::string> paths;
    std::lock_guard lock(m_state->mutex);
    for (std::size_t i = 0; i < m_state->slots.size(); ++i)
        if (m_state->slots[i]->attached) paths.push_back(PathOf(i));
    return paths;
}

OpenResult SimBus::Open(const std::string& path, HidAccess access) {
    OpenResult result;
    const std::optional<std::size_t> index = IndexOf(path);
    std::lock_guard lock(m_state->mutex);
    if (!index || *index >= m_state->slots.size()) {
        result.failure = OpenFailure::NotFound;
        result.detail = "no simulated controller at '" + path + "'";
        return result;
    }
    Slot& slot = *m_state->slots[*index];
    if (!slot.attached) {
        result.failure = OpenFailure::NotFound;
        result.detail = "simulated controller '" + path + "' is not attached";
        return result;
    }
    auto handle = std::make_unique<SimHandle>(m_state, slot, access);
    if (access == HidAccess::Read || access == HidAccess::ReadWrite)
        slot.readers.push_back(handle.get());
    result.handle = std::move(handle);
    return result;
}

HidLocation SimBus::Locate(const std::string& path) {
    const std::optional<std::size_t> index = IndexOf(path);
    std::lock_guard lock(m_state->mutex);
    if (!index || *index >= m_state->slots.size()) return {};
    const Slot& slot = *m_state->slots[*index];
    // A controller that left has no place, as a device gone from the system has none.
    if (!slot.attached) return {};
    const UsbIdentity identity = slot.controller.Identity();
    HidLocation location;
    location.port = slot.port;
    location.instanceId = InstanceId(identity, slot.port);
    if (const std::string& serial = slot.controller.Options().serial; !serial.empty())
        location.serial = serial;
    // Each arrival is a generation of its own.
    location.plug = path + "#" + std::to_string(slot.generation);
    return location;
}

std::string SimBus::PortOf(std::size_t index) const {
    std::lock_guard lock(m_state->mutex);
    return index < m_state->slots.size() ? m_state->slots[index]->port : std::string();
}

std::string InstanceId(const UsbIdentity& identity, const std::string& port) {
    return UsbInstanceId(identity.vendorId, identity.productId, port);
}

}  // namespace irtouch::sim
