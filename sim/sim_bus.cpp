#include "sim/sim_bus.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

namespace irtouch::sim {

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// Marks a reply that is due as soon as it is queued, so that latency 0 needs no clock reading.
constexpr TimePoint kDueAtOnce{};

constexpr uint16_t kUsagePage = 0xFF00;
constexpr uint16_t kUsage = 1;
constexpr std::string_view kPathPrefix = "sim:";

class SimHandle;

}  // namespace

// One controller on the bus. Slots are never removed, so handles may keep references to them.
struct Slot {
    explicit Slot(const ControllerOptions& options)
        : controller(options), period(std::chrono::microseconds(options.latencyUs)) {}

    SimController controller;
    const std::chrono::microseconds period;
    bool attached = false;
    // Bumped at every removal; a handle opened under an older generation is lost for good.
    uint64_t generation = 0;
    std::vector<SimHandle*> readers;
    // Wakes every transfer waiting on this controller: for a reply, a grid point or a removal.
    std::condition_variable wake;
};

struct SimBus::State {
    mutable std::mutex mutex;
    const TimePoint start = Clock::now();
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<std::pair<BusEvent, std::string>> events;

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

    void AttachLocked(std::size_t index) {
        slots[index]->attached = true;
        events.emplace_back(BusEvent::Arrival, PathOf(index));
    }

    void RemoveLocked(std::size_t index) {
        Slot& slot = *slots[index];
        slot.attached = false;
        ++slot.generation;
        slot.readers.clear();
        slot.wake.notify_all();
        events.emplace_back(BusEvent::Removal, PathOf(index));
    }

    // Hands queued events to the listener; called without `mutex` held.
    void DeliverEvents() {
        std::lock_guard notifying(listenerMutex);
        for (;;) {
            std::pair<BusEvent, std::string> event;
            {
                std::lock_guard lock(mutex);
                if (events.empty()) return;
                event = std::move(events.front());
                events.pop_front();
            }
            // A copy, so that a listener that replaces itself does not destroy the function
            // that is running.
            const BusListener current = listener;
            if (current) current(event.first, event.second);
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
    // report, as the HID driver's ring buffer does.
    void Push(const Report& report, uint8_t length, TimePoint due) {
        if (m_count == kHandleQueueLength) {
            m_head = (m_head + 1) % kHandleQueueLength;
            --m_count;
        }
        Entry& entry = m_queue[(m_head + m_count) % kHandleQueueLength];
        entry.report = report;
        entry.length = length;
        entry.due = due;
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
                if (due == kDueAtOnce) return Pop(buffer, capacity, received);
                const TimePoint now = Clock::now();
                if (due <= now) return Pop(buffer, capacity, received);
                wakeAt = due;
            }
            if (timeoutMs >= 0) {
                // The clock is read only once a wait is needed, which latency 0 never has.
                const TimePoint now = Clock::now();
                if (!deadline) deadline = now + std::chrono::milliseconds(timeoutMs);
                if (now >= *deadline) return TransferResult::TimedOut;
                wakeAt = std::min(wakeAt, *deadline);
            }
            if (wakeAt == TimePoint::max())
                m_slot.wake.wait(lock);
            else
                m_slot.wake.wait_until(lock, wakeAt);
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
    };

    bool Reads() const { return m_access == HidAccess::Read || m_access == HidAccess::ReadWrite; }
    bool Writes() const {
        return m_access == HidAccess::Write || m_access == HidAccess::ReadWrite;
    }

    uint8_t ReportLength() const { return m_slot.controller.Options().reportLength; }

    bool LostLocked() const { return !m_slot.attached || m_slot.generation != m_generation; }

    TransferResult Pop(uint8_t* buffer, size_t capacity, size_t& received) {
        const Entry& entry = m_queue[m_head];
        received = std::min<size_t>(capacity, entry.length);
        std::copy_n(entry.report.begin(), received, buffer);
        m_head = (m_head + 1) % kHandleQueueLength;
        --m_count;
        return TransferResult::Ok;
    }

    // Completes a write at the next grid point (at once with latency 0), gives the report to
    // the controller and queues its reply for every handle open for reading.
    TransferResult Send(const uint8_t* data, size_t length, int timeoutMs) {
        std::unique_lock lock(m_state->mutex);
        if (LostLocked()) return TransferResult::Lost;

        TimePoint due = kDueAtOnce;
        if (m_slot.period.count() > 0) {
            const TimePoint now = Clock::now();
            const TimePoint done = m_state->NextGridPoint(now, m_slot.period);
            TimePoint until = done;
            if (timeoutMs >= 0) until = std::min(until, now + std::chrono::milliseconds(timeoutMs));
            // Only a removal wakes this wait early; replies for the same controller may wake
            // it spuriously, so the predicate decides.
            m_slot.wake.wait_until(lock, until, [&] { return LostLocked(); });
            if (LostLocked()) return TransferResult::Lost;
            if (until < done) return TransferResult::TimedOut;  // cancelled before it was sent
            due = done + m_slot.period;
        }

        const size_t delivered = std::min<size_t>(length, ReportLength());
        const ControllerResponse response = m_slot.controller.Receive(data, delivered);
        switch (response.action) {
            case ControllerResponse::Action::None: break;
            case ControllerResponse::Action::Reply: {
                if (response.late) {
                    const TimePoint base = due == kDueAtOnce ? Clock::now() : due;
                    due = base + std::chrono::milliseconds(kLateReplyMs);
                }
                for (SimHandle* reader : m_slot.readers)
                    reader->Push(response.reply, ReportLength(), due);
                m_slot.wake.notify_all();
                break;
            }
            case ControllerResponse::Action::Unplug: {
                m_state->RemoveLocked(IndexOfSlot());
                lock.unlock();
                m_state->DeliverEvents();
                break;
            }
        }
        // The controller received the report, so the write itself succeeded even when the
        // controller then left the bus.
        return TransferResult::Ok;
    }

    std::size_t IndexOfSlot() const {
        const auto& slots = m_state->slots;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].get() == &m_slot) return i;
        return slots.size();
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

SimBus::SimBus() : m_state(std::make_shared<State>()) {}

SimBus::SimBus(const SimOptions& options) : SimBus() {
    for (const ControllerOptions& controller : options.controllers) AddController(controller);
}

SimBus::~SimBus() {
    // Handles may outlive the bus; they find their controller gone and report Lost. Nobody
    // is told, since the listener's owner is going away with the bus.
    std::lock_guard lock(m_state->mutex);
    for (std::size_t i = 0; i < m_state->slots.size(); ++i)
        if (m_state->slots[i]->attached) m_state->RemoveLocked(i);
    m_state->events.clear();
}

std::size_t SimBus::AddController(const ControllerOptions& options, bool attached) {
    std::size_t index = 0;
    {
        std::lock_guard lock(m_state->mutex);
        index = m_state->slots.size();
        m_state->slots.push_back(std::make_unique<Slot>(options));
        if (attached) m_state->AttachLocked(index);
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
        m_state->AttachLocked(index);
    }
    m_state->DeliverEvents();
    return true;
}

bool SimBus::Detach(std::size_t index) {
    {
        std::lock_guard lock(m_state->mutex);
        if (index >= m_state->slots.size() || !m_state->slots[index]->attached) return false;
        m_state->RemoveLocked(index);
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

}  // namespace irtouch::sim
