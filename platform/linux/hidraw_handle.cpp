#include "platform/linux/hidraw_handle.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// What waiting for the node produced: it is ready, or the transfer ends with this result.
enum class Wait { Ready, TimedOut, Lost, Failed };

// Errors with which the kernel says the device behind the node is gone.
bool IsLostError(int error) {
    return error == ENODEV || error == EIO || error == EPIPE || error == ENXIO ||
           error == ESHUTDOWN;
}

bool IsRetryError(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Whole milliseconds left until the deadline, rounded up so that poll() never returns before it.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Waits until fd is ready for `events` or the deadline passes. Interrupted waits resume against
// the same deadline, so a signal never stretches a transfer.
Wait WaitForNode(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int count = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (count < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (count == 0) {
            if (Clock::now() >= deadline) return Wait::TimedOut;
            continue;
        }
        // Reports queued before the device went away are still delivered, so readable wins over
        // a hang-up; a write to a hung-up device is pointless, so there the hang-up wins.
        const bool ready = (entry.revents & events) != 0;
        const bool gone = (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (ready && (events & POLLIN)) return Wait::Ready;
        if (gone) return Wait::Lost;
        if (ready) return Wait::Ready;
    }
}

TransferResult ToTransferResult(Wait wait) {
    switch (wait) {
        case Wait::TimedOut: return TransferResult::TimedOut;
        case Wait::Lost: return TransferResult::Lost;
        case Wait::Ready:
        case Wait::Failed: break;
    }
    return TransferResult::Failed;
}

}  // namespace

HidrawHandle::HidrawHandle(int fd, HidAccess access, const HidAttributes& attributes,
                           const HidCaps& caps, const std::vector<uint8_t>& acceptedReportIds,
                           NodeLockHold lock, NodeLockHold portLock)
    : m_fd(fd),
      m_access(access),
      m_attributes(attributes),
      m_caps(caps),
      m_filterByReportId(!acceptedReportIds.empty()),
      m_lock(std::move(lock)),
      m_portLock(std::move(portLock)) {
    for (const uint8_t id : acceptedReportIds) m_acceptedReportIds.set(id);
}

HidrawHandle::~HidrawHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

bool HidrawHandle::GetAttributes(HidAttributes& out) {
    out = m_attributes;
    return true;
}

bool HidrawHandle::GetCaps(HidCaps& out) {
    out = m_caps;
    return true;
}

bool HidrawHandle::CanRead() const {
    return m_fd >= 0 && (m_access == HidAccess::Read || m_access == HidAccess::ReadWrite);
}

bool HidrawHandle::CanWrite() const {
    return m_fd >= 0 && (m_access == HidAccess::Write || m_access == HidAccess::ReadWrite);
}

TransferResult HidrawHandle::Write(const uint8_t* data, size_t length, int timeoutMs) {
    if (!CanWrite() || data == nullptr || length == 0 || timeoutMs < 0)
        return TransferResult::Failed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const Wait wait = WaitForNode(m_fd, POLLOUT, deadline);
        if (wait != Wait::Ready) return ToTransferResult(wait);
        // hidraw takes a report whole or not at all, so nothing is left half-sent to resume.
        const ssize_t written = ::write(m_fd, data, length);
        if (written >= 0)
            return static_cast<size_t>(written) == length ? TransferResult::Ok
                                                          : TransferResult::Failed;
        const int error = errno;
        if (IsRetryError(error)) continue;
        // The USB transfer behind the write has its own time-out in the kernel.
        if (error == ETIMEDOUT) return TransferResult::TimedOut;
        return IsLostError(error) ? TransferResult::Lost : TransferResult::Failed;
    }
}

TransferResult HidrawHandle::Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                                  size_t& received) {
    received = 0;
    if (!CanRead() || buffer == nullptr || capacity == 0 || timeoutMs < 0)
        return TransferResult::Failed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A report that may yet be dropped is read aside, so that the caller's buffer is left as it
    // was when the read ends without a report for this collection.
    std::vector<uint8_t> scratch;
    uint8_t* target = buffer;
    if (m_filterByReportId) {
        scratch.resize(capacity);
        target = scratch.data();
    }
    for (;;) {
        const Wait wait = WaitForNode(m_fd, POLLIN, deadline);
        if (wait != Wait::Ready) return ToTransferResult(wait);
        const ssize_t count = ::read(m_fd, target, capacity);
        if (count > 0) {
            if (m_filterByReportId && !m_acceptedReportIds.test(target[0])) continue;
            if (target != buffer) std::memcpy(buffer, target, static_cast<size_t>(count));
            received = static_cast<size_t>(count);
            return TransferResult::Ok;
        }
        if (count == 0) return TransferResult::Lost;
        const int error = errno;
        if (IsRetryError(error)) continue;
        return IsLostError(error) ? TransferResult::Lost : TransferResult::Failed;
    }
}

bool HidrawHandle::SetOutputReport(const uint8_t* data, size_t length) {
    if (!CanWrite() || data == nullptr || length == 0 || length > _IOC_SIZEMASK) return false;
    // The request is declared as both writing and reading, so the kernel gets a copy rather
    // than the caller's constant bytes.
    std::vector<uint8_t> report(data, data + length);
    int result;
    do {
        result = ::ioctl(m_fd, HIDIOCSOUTPUT(length), report.data());
    } while (result < 0 && errno == EINTR);
    return result >= 0;
}

}  // namespace irtouch
