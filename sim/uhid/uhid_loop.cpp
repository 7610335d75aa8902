/*
 * Each pass asks the devices for their next due time and sleeps in one poll() until the earliest
 * of these or until a descriptor stirs. Then each device takes at most one event, followed by its
 * due work. Slot 0 of the poll set is the stop file and slot i + 1 belongs to device i. Every
 * return comes after StopAll.
 */
#include "sim/uhid/uhid_loop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

namespace irtouch::sim {

namespace {

using Clock = UhidDevice::Clock;

// Whole milliseconds until `due`, rounded up so that poll() never wakes before it; -1 for none.
int TimeoutUntil(const std::optional<Clock::time_point>& due) {
    if (!due) return -1;
    const auto left = *due - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // With 2.3 ms left this gives 3; rounding down would wake early and then spin on zero
    // time-outs.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void StopAll(const std::vector<std::unique_ptr<UhidDevice>>& devices) {
    for (const auto& device : devices) device->Stop();
}

}  // namespace

bool RunUhidLoop(const std::vector<std::unique_ptr<UhidDevice>>& devices, int stopFd,
                 std::string& error) {
    std::vector<pollfd> fds;
    fds.push_back({stopFd, POLLIN, 0});
    for (const auto& device : devices) fds.push_back({device->Fd(), POLLIN, 0});

    for (;;) {
        std::optional<Clock::time_point> next;
        for (const auto& device : devices) {
            const auto due = device->NextDue();
            if (due && (!next || *due < *next)) next = due;
        }
        const int count = ::poll(fds.data(), fds.size(), TimeoutUntil(next));
        // EINTR falls through with count at -1: revents is ignored, but due work still runs.
        if (count < 0 && errno != EINTR) {
            error = std::string("waiting for uhid events failed: ") + std::strerror(errno);
            StopAll(devices);
            return false;
        }
        if (count > 0 && fds[0].revents != 0) {
            StopAll(devices);
            return true;
        }
        for (std::size_t i = 0; i < devices.size(); ++i) {
            UhidDevice& device = *devices[i];
            bool ok = true;
            // poll() reports POLLHUP and POLLERR unasked; left unhandled, they would make it
            // return at once forever.
            if (count > 0 && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                ok = device.HandleEvent(Clock::now());
            // The clock is read again, so a reply queued just now with zero latency goes out in
            // this pass.
            if (ok) ok = device.RunDue(Clock::now());
            if (!ok) {
                // Copied before StopAll, since a failing Stop() overwrites the device's error.
                error = device.Error();
                StopAll(devices);
                return false;
            }
        }
    }
}

}  // namespace irtouch::sim
