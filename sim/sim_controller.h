#pragma once
// One simulated controller's protocol logic: a report in, a reply or none out. It knows nothing
// of time, handles or threads; the bus delivers its reports and schedules its replies, and tests
// drive it directly.
//
// In normal mode the controller runs its application: the viewer's commands, and the updater's
// switch into download mode (command 0x10 or the vendor message of report id 7) and settings
// commands. In download mode it runs its loader (sim_loader.h), which answers only the download
// commands. A switch is a restart: the controller says so in its response, ignores everything
// that arrives until the bus has taken it off and calls Restart, and then comes back under the
// other mode's USB identity. What the controller keeps across a restart is what a real one keeps
// in flash: the loader's flash model and the settings blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/report_frame.h"
#include "link/viewer_protocol.h"
#include "sim/sim_loader.h"
#include "sim/sim_options.h"
#include "sim/sim_settings_block.h"
#include "sim/sim_signal.h"

namespace irtouch::sim {

// The settings record carried at report bytes 4-59 of command 0x52 and reply 0xD2; its layout
// and the viewer's command codes, which the controller answers in normal mode, are in
// link/viewer_protocol.h. The updater's codes are in link/dfu_protocol.h.
using SettingsRecord = std::array<uint8_t, kSettingsRecordSize>;

// A late reply must turn up only after the host has stopped waiting for it.
static_assert(kLateReplyMs > kPacketReplyTimeoutMs && kPacketReplyTimeoutMs >= kReplyTimeoutMs);

struct UsbIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;

    bool operator==(const UsbIdentity&) const = default;
};

struct ControllerCounters {
    uint64_t received = 0;        // every report that reached the controller
    uint64_t rejected = 0;        // no valid header, or a required checksum missing or wrong
    uint64_t unknown = 0;         // a valid header with a code the controller does not know
    uint64_t vendorMessages = 0;  // reports of id 7, the forced switch's or not
    uint64_t refused = 0;         // download commands the loader refused (see LastRefusal)
    uint64_t ignored = 0;         // reports that arrived while the controller was restarting
    uint64_t replies = 0;         // replies sent, spoilt ones included
};

// What the controller does about one received report.
struct ControllerResponse {
    enum class Action { None, Reply, Unplug };
    Action action = Action::None;
    bool late = false;  // the reply is due kLateReplyMs after it normally would be
    Report reply{};     // valid when action is Reply
    // Set when the report makes the controller restart in this mode: it leaves the bus once its
    // reply (if any) has gone out, and comes back under that mode's identity. With an unplug
    // the controller leaves at once and restarts whenever it is attached again.
    std::optional<ControllerMode> restart;
};

class SimController {
public:
    explicit SimController(const ControllerOptions& options);

    // Handles one report as it arrived: `length` bytes from data[0], the report id. Bytes past
    // `length` are absent: they read as 0, and a checksum in byte 63 is missing.
    ControllerResponse Receive(const uint8_t* data, std::size_t length);

    // Completes a restart that a response announced: the controller now runs in the new mode.
    // Does nothing when no restart is pending.
    void Restart();
    bool Restarting() const { return m_restartInto.has_value(); }

    const ControllerOptions& Options() const { return m_options; }
    ControllerMode Mode() const { return m_mode; }
    // The identity of the current mode; a pending restart changes it only when it completes.
    UsbIdentity Identity() const;
    FramingMode Framing() const { return m_framing; }

    const ControllerCounters& Counters() const { return m_counters; }
    const SettingsRecord& Record() const { return m_record; }
    bool Configured() const { return m_configured; }
    int PowerStep() const { return m_state.powerStep; }
    int GainStep() const { return m_state.gainStep; }
    bool Streaming() const { return m_streaming; }
    const SettingsBlock& Settings() const { return m_settings; }
    const SimLoader& Loader() const { return m_loader; }

    // The frame being served. Frame 0 is made at power-up; each request for packet 0 starts
    // the next one.
    uint64_t FrameNumber() const { return m_frameNumber; }
    std::span<const uint8_t> Frame() const { return {m_frame.data(), m_signal.FrameChannels()}; }
    const SimSignal& Signal() const { return m_signal; }

private:
    bool HandleNormal(const Report& command, std::size_t length, ControllerResponse& response);
    bool HandleUpdater(const Report& command, ControllerResponse& response);
    bool HandleDownload(const Report& command, std::size_t length, ControllerResponse& response);
    void ServePacket(const Report& command, Report& reply);
    void HandleSettings(const Report& command, Report& reply);
    void StartFrame();
    const Fault* FaultAt(uint64_t position) const;
    void Spoil(FaultKind kind, ControllerResponse& response) const;
    bool SealsReply(const Report& reply) const;

    ControllerOptions m_options;
    ControllerMode m_mode;
    std::optional<ControllerMode> m_restartInto;
    FramingMode m_framing;
    SimSignal m_signal;
    SignalState m_state;
    SettingsRecord m_record{};
    bool m_configured = false;
    bool m_streaming = false;
    ControllerCounters m_counters;
    uint64_t m_frameNumber = 0;
    std::array<uint8_t, kFrameSize> m_frame{};
    SettingsBlock m_settings = kFirstSettings;
    SimLoader m_loader;
};

}  // namespace irtouch::sim
