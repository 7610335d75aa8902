#pragma once
// One simulated controller's protocol logic: a report in, a reply or none out. It knows nothing
// of time, handles or threads; the bus delivers its reports and schedules its replies, and tests
// drive it directly.
//
// The controller has a mode so that download mode, with its own USB identity and commands, can
// be added beside normal mode; only normal mode is implemented.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/report_frame.h"
#include "sim/sim_options.h"
#include "sim/sim_signal.h"

namespace irtouch::sim {

// The 56-byte settings record carried at report bytes 4-59 of command 0x52 and reply 0xD2.
inline constexpr std::size_t kRecordSize = 56;
using SettingsRecord = std::array<uint8_t, kRecordSize>;
inline constexpr std::size_t kRecordOffset = 4;        // report byte of record byte 0
inline constexpr std::size_t kRecordChannelsA = 0;     // u16, low byte first
inline constexpr std::size_t kRecordChannelsB = 2;     // u16, low byte first
inline constexpr std::size_t kRecordBaseLine = 4;      // the controller's own
inline constexpr std::size_t kRecordFirstWritable = 5; // a write stores bytes 5-55
inline constexpr std::size_t kRecordOutputSelect = 32;

// Command codes the controller answers in normal mode; a reply's code is the command's with
// kReplyBit set.
inline constexpr uint8_t kCmdHandshake = 0x00;
inline constexpr uint8_t kCmdHello = 0x11;
inline constexpr uint8_t kCmdMode = 0x50;
inline constexpr uint8_t kCmdQuit = 0x51;
inline constexpr uint8_t kCmdSettings = 0x52;
inline constexpr uint8_t kCmdPacket = 0x58;
inline constexpr uint8_t kCmdPowerUp = 0x5E;    // E-PWR
inline constexpr uint8_t kCmdPowerDown = 0x5F;  // Z-PWR
inline constexpr uint8_t kCmdGainUp = 0x64;     // E-AGC
inline constexpr uint8_t kCmdGainDown = 0x65;   // Z-AGC
inline constexpr uint8_t kReplyBit = 0x80;

// Report id of the vendor message that the updater sends; accepted and ignored for now.
inline constexpr uint8_t kVendorMessageId = 7;

// Where a 0xD8 reply carries the echoed packet index and length and where its data starts.
struct PacketFields {
    std::size_t index;
    std::size_t length;
    std::size_t data;
};
inline constexpr PacketFields kCheckedPacketFields{6, 7, 8};
inline constexpr PacketFields kPlainPacketFields{4, 5, 6};

constexpr PacketFields PacketFieldsFor(FramingMode framing) {
    return framing == FramingMode::Checked ? kCheckedPacketFields : kPlainPacketFields;
}

struct UsbIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct ControllerCounters {
    uint64_t received = 0;        // every report that reached the controller
    uint64_t rejected = 0;        // no valid header, or a required checksum missing or wrong
    uint64_t unknown = 0;         // a valid header with a code the controller does not know
    uint64_t vendorMessages = 0;  // reports of id kVendorMessageId
    uint64_t replies = 0;         // replies sent, spoilt ones included
};

// What the controller does about one received report.
struct ControllerResponse {
    enum class Action { None, Reply, Unplug };
    Action action = Action::None;
    bool late = false;  // the reply is due kLateReplyMs after it normally would be
    Report reply{};     // valid when action is Reply
};

class SimController {
public:
    explicit SimController(const ControllerOptions& options);

    // Handles one report as it arrived: `length` bytes from data[0], the report id. Bytes past
    // `length` are absent: they read as 0, and a checksum in byte 63 is missing.
    ControllerResponse Receive(const uint8_t* data, std::size_t length);

    const ControllerOptions& Options() const { return m_options; }
    ControllerMode Mode() const { return m_mode; }
    UsbIdentity Identity() const;
    FramingMode Framing() const { return m_framing; }

    const ControllerCounters& Counters() const { return m_counters; }
    const SettingsRecord& Record() const { return m_record; }
    bool Configured() const { return m_configured; }
    int PowerStep() const { return m_state.powerStep; }
    int GainStep() const { return m_state.gainStep; }
    bool Streaming() const { return m_streaming; }

    // The frame being served. Frame 0 is made at power-up; each request for packet 0 starts
    // the next one.
    uint64_t FrameNumber() const { return m_frameNumber; }
    std::span<const uint8_t> Frame() const { return {m_frame.data(), m_signal.FrameChannels()}; }
    const SimSignal& Signal() const { return m_signal; }

private:
    bool HandleNormal(const Report& command, std::size_t length, Report& reply);
    void ServePacket(const Report& command, Report& reply);
    void HandleSettings(const Report& command, Report& reply);
    void StartFrame();
    const Fault* FaultAt(uint64_t position) const;
    void Spoil(FaultKind kind, ControllerResponse& response) const;
    bool SealsReply(const Report& reply) const;

    ControllerOptions m_options;
    ControllerMode m_mode = ControllerMode::Normal;
    FramingMode m_framing;
    SimSignal m_signal;
    SignalState m_state;
    SettingsRecord m_record{};
    bool m_configured = false;
    bool m_streaming = false;
    ControllerCounters m_counters;
    uint64_t m_frameNumber = 0;
    std::array<uint8_t, kMaxFrameChannels> m_frame{};
};

}  // namespace irtouch::sim
