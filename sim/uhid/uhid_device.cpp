#include "sim/uhid/uhid_device.h"

#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/sim_bus.h"
#include "sim/uhid/uhid_descriptor.h"

namespace irtouch::sim {

namespace {

std::string IdentityText(const UsbIdentity& identity) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", identity.vendorId, identity.productId);
    return text;
}

const char* ModeText(ControllerMode mode) {
    return mode == ControllerMode::Normal ? "normal" : "download";
}

template <std::size_t N>
void CopyText(uint8_t (&target)[N], const std::string& text) {
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

UhidDevice::UhidDevice(int fd, std::size_t index, const ControllerOptions& options, UhidLog log)
    : m_fd(fd), m_index(index), m_controller(options), m_log(std::move(log)) {}

bool UhidDevice::Start() { return Create(); }

void UhidDevice::Log(const std::string& line) const {
    if (m_log) m_log("controller " + std::to_string(m_index) + ": " + line);
}

bool UhidDevice::SendEvent(const void* event, std::size_t size, const char* what) {
    for (;;) {
        const ssize_t written = ::write(m_fd, event, size);
        if (written == static_cast<ssize_t>(size)) return true;
        if (written < 0 && errno == EINTR) continue;
        m_error = std::string("the kernel refused ") + what + ": " +
                  (written < 0 ? std::strerror(errno) : "short write");
        return false;
    }
}

bool UhidDevice::Create() {
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& request = event.u.create2;
    const UsbIdentity identity = m_controller.Identity();
    CopyText(request.name, "irtouch simulated controller");
    CopyText(request.phys, "irtouch-uhid/" + std::to_string(m_index));
    // The unique id is the port: a device with no USB parent is known by it, so the controller
    // is found at the same port as on the simulated bus.
    CopyText(request.uniq, ControllerPort(m_controller.Options(), m_index));
    const std::vector<uint8_t> descriptor =
        ControllerReportDescriptor(m_controller.Options().reportLength);
    request.rd_size = static_cast<uint16_t>(descriptor.size());
    std::memcpy(request.rd_data, descriptor.data(), descriptor.size());
    request.bus = BUS_USB;
    request.vendor = identity.vendorId;
    request.product = identity.productId;
    request.version = kSimVersionNumber;
    if (!SendEvent(&event, sizeof event, "the new device")) return false;
    m_present = true;
    Log("attached as " + IdentityText(identity) + " in " + ModeText(m_controller.Mode()) +
        " mode");
    return true;
}

bool UhidDevice::Destroy() {
    if (!m_present) return true;
    m_present = false;
    m_replies.clear();
    uhid_event event{};
    event.type = UHID_DESTROY;
    Log("left the bus as " + IdentityText(m_controller.Identity()));
    return SendEvent(&event, sizeof event, "the removal");
}

void UhidDevice::HandleOutputReport(const uint8_t* data, std::size_t size, TimePoint now) {
    // A report arriving while the controller is away or leaving cannot be from a current
    // handle; the kernel may still hand over what was written just before the device went.
    if (!m_present || m_unplugged) return;
    const ControllerOptions& options = m_controller.Options();
    const std::size_t length = std::min<std::size_t>(size, options.reportLength);
    const ControllerResponse response = m_controller.Receive(data, length);
    if (response.action == ControllerResponse::Action::Unplug) {
        m_unplugged = true;
        m_leaveAt.reset();
        Destroy();
        Log("unplugged itself (fault) and stays away");
        return;
    }
    TimePoint due = now + std::chrono::microseconds(options.latencyUs);
    if (response.action == ControllerResponse::Action::Reply) {
        if (response.late) due += std::chrono::milliseconds(kLateReplyMs);
        const auto at = std::upper_bound(m_replies.begin(), m_replies.end(), due,
                                         [](TimePoint t, const PendingReply& r) { return t < r.due; });
        m_replies.insert(at, PendingReply{due, response.reply});
    }
    // The controller restarts once its reply is out; without one, as soon as it would have been.
    if (response.restart) m_leaveAt = due;
}

bool UhidDevice::HandleEvent(TimePoint now) {
    uhid_event event{};
    const ssize_t count = ::read(m_fd, &event, sizeof event);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        m_error = std::string("reading the uhid events failed: ") + std::strerror(errno);
        return false;
    }
    if (count == 0) {
        m_error = "the uhid file was closed";
        return false;
    }
    switch (event.type) {
        case UHID_OUTPUT:
            // hidraw's write() arrives here; feature reports are not part of the protocol.
            if (event.u.output.rtype == UHID_OUTPUT_REPORT)
                HandleOutputReport(event.u.output.data,
                                   std::min<std::size_t>(event.u.output.size, UHID_DATA_MAX), now);
            return true;
        case UHID_SET_REPORT: {
            // A set-report request (hidraw's HIDIOCSOUTPUT on kernels that route it so) must be
            // answered, or the caller's ioctl waits for the kernel's own time-out.
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event.u.set_report.id;
            const bool output = event.u.set_report.rtype == UHID_OUTPUT_REPORT;
            reply.u.set_report_reply.err = output ? 0 : EIO;
            if (output)
                HandleOutputReport(event.u.set_report.data,
                                   std::min<std::size_t>(event.u.set_report.size, UHID_DATA_MAX),
                                   now);
            return SendEvent(&reply, sizeof reply, "the set-report reply");
        }
        case UHID_GET_REPORT: {
            // The controller has no feature or pollable input reports.
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = event.u.get_report.id;
            reply.u.get_report_reply.err = EIO;
            return SendEvent(&reply, sizeof reply, "the get-report reply");
        }
        default:
            // UHID_START, UHID_STOP, UHID_OPEN and UHID_CLOSE need nothing: the controller sends
            // its replies whether or not a handle is open, as a device on the bus would.
            return true;
    }
}

bool UhidDevice::RunDue(TimePoint now) {
    while (!m_replies.empty() && m_replies.front().due <= now) {
        const PendingReply pending = m_replies.front();
        m_replies.pop_front();
        if (!m_present) continue;
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = m_controller.Options().reportLength;
        std::memcpy(event.u.input2.data, pending.report.data(),
                    std::min<std::size_t>(event.u.input2.size, pending.report.size()));
        if (!SendEvent(&event, sizeof event, "an input report")) return false;
    }
    if (m_leaveAt && *m_leaveAt <= now) {
        // Replies queued after the restart was announced are dropped: a restarting controller
        // ignores what arrives, and what it had still to send is lost with its state.
        m_leaveAt.reset();
        if (!Destroy()) return false;
        m_returnAt = now + std::chrono::milliseconds(m_controller.Options().replugMs);
    }
    if (m_returnAt && *m_returnAt <= now) {
        m_returnAt.reset();
        m_controller.Restart();
        if (!Create()) return false;
    }
    return true;
}

std::optional<UhidDevice::TimePoint> UhidDevice::NextDue() const {
    std::optional<TimePoint> next;
    auto consider = [&next](const std::optional<TimePoint>& t) {
        if (t && (!next || *t < *next)) next = t;
    };
    if (!m_replies.empty()) consider(m_replies.front().due);
    consider(m_leaveAt);
    consider(m_returnAt);
    return next;
}

void UhidDevice::Stop() {
    m_leaveAt.reset();
    m_returnAt.reset();
    m_replies.clear();
    if (!Destroy()) Log(m_error);
}

}  // namespace irtouch::sim
