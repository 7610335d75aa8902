#pragma once
// The options of `--simulate[=key=value,...]`: which simulated controllers to put on the bus and
// how each behaves. `;` separates controllers and `,` separates keys; numbers are decimal or
// 0x hex. The parser refuses anything it does not understand, naming the offending key or value,
// so a mistyped option never silently falls back to a default.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace irtouch::sim {

enum class SignalKind { Touch, Flat, Ramp, Replay };

// A channel that reads less than it should: `percent` of its level from frame `fromFrame` on
// (frame 1 is the first the controller streams). Percent 0 is a dead channel, one that reads 0.
struct ChannelDamage {
    uint32_t channel = 0;  // counted from 0 over the whole frame, group A first
    uint8_t percent = 0;   // 0..100
    uint64_t fromFrame = 1;

    bool operator==(const ChannelDamage&) const = default;
};

struct SignalOptions {
    SignalOptions() = default;
    SignalOptions(SignalKind k, uint8_t flat, std::string replay = {})
        : kind(k), flatValue(flat), replayPath(std::move(replay)) {}

    SignalKind kind = SignalKind::Touch;
    uint8_t flatValue = 0;  // only for SignalKind::Flat
    std::string replayPath;  // only for SignalKind::Replay: the recording played in a loop
    // Only for SignalKind::Replay: a channels key was given, and the recording must agree with
    // it; without one the controller takes the recording's counts.
    bool channelsGiven = false;
    // Dead and weak channels, whatever the signal; one entry a channel, in the order given.
    std::vector<ChannelDamage> damage;

    bool operator==(const SignalOptions&) const = default;
};

// How the reply to one received report is spoilt.
enum class FaultKind {
    NoReply,      // nothing is sent
    Late,         // sent kLateReplyMs after it would have been
    BadHeader,    // magic byte 2 wrong
    BadSum,       // checksum byte wrong
    WrongCode,    // reply code XOR 0x01
    WrongIndex,   // echoed packet index of a 0xD8 reply off by one
    WrongLength,  // echoed packet length of a 0xD8 reply off by one
    Unplug,       // the controller leaves the bus instead of answering
    Refuse,       // reply code XOR 0x01, and a switch of mode asked for does not happen
};

const char* ToString(FaultKind kind);

// Longer than the host's longest read time-out (3000 ms), so a late reply turns up while the
// host is already waiting for the reply to its next command.
inline constexpr int kLateReplyMs = 3100;

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    uint64_t position = 0;  // 1-based count of reports received by the controller

    bool operator==(const Fault&) const = default;
};

// Where the application lives in download mode and how it is written. Layout 0x0200 has fixed
// parameters known to the updater; 0x0288 announces them.
struct DownloadLayout {
    uint16_t id = 0x0288;
    uint32_t blockSize = 1024;
    uint32_t appStart = 0x08004000;
    uint32_t appLength = 0x18000;

    bool operator==(const DownloadLayout&) const = default;
};

inline constexpr uint16_t kLayout0200 = 0x0200;
inline constexpr uint16_t kLayout0288 = 0x0288;

// The simulated controller keeps a model of the whole application region in memory, so an
// announced region is bounded; 16 MiB is far above any flash the controller family has.
inline constexpr uint32_t kMaxAppLength = 0x1000000;

// Normal mode runs the application firmware (the viewer's commands and the updater's switch and
// settings commands); download mode runs the loader, which knows only the download commands.
enum class ControllerMode { Normal, Download };

struct ControllerOptions {
    uint16_t vendorId = 0x1AAD;
    uint16_t productId = 0x000F;
    uint16_t variant = 0x0100;
    uint16_t channelsA = 400;
    uint16_t channelsB = 240;
    SignalOptions signal;
    uint32_t latencyUs = 1000;
    uint8_t reportLength = 64;
    DownloadLayout layout;
    uint16_t downloadVendorId = 0xDF51;  // also the product id in download mode
    ControllerMode mode = ControllerMode::Normal;  // the mode the controller is attached in
    uint32_t replugMs = 700;  // away from the bus between leaving and returning, at a mode switch
    std::string dumpPath;     // where every stop command writes the application region; empty: none
    uint32_t seed = 1;
    std::vector<Fault> faults;  // in the order given; no two at the same position
    // The USB port the controller is plugged into, kept across its mode switches; empty for the
    // default, "1-N" for the N-th controller counting from 1 (ControllerPort).
    std::string port;
    // The USB serial number the controller gives; empty for none, as most controllers have.
    std::string serial;
    // When the controller is plugged in and when it is pulled out, in milliseconds after the bus
    // began, as units come and go on a station: unset, it is there from the start and stays.
    // One port may serve several controllers one after another, never two at once.
    std::optional<uint32_t> arriveMs;
    std::optional<uint32_t> leaveMs;

    bool operator==(const ControllerOptions&) const = default;
};

// Upper bounds of latency_us and replug_ms, so that time arithmetic stays far from overflow.
inline constexpr uint32_t kMaxLatencyUs = 10'000'000;
inline constexpr uint32_t kMaxReplugMs = 600'000;
// Upper bound of arrive and leave: a day.
inline constexpr uint32_t kMaxScheduleMs = 86'400'000;

// The port of the controller at `index` (from 0) on the bus.
std::string ControllerPort(const ControllerOptions& options, std::size_t index);

struct SimOptions {
    std::vector<ControllerOptions> controllers;
};

struct SimOptionsResult {
    std::optional<SimOptions> options;  // empty when the text was refused
    std::string error;                  // why it was refused, for the user
};

// Parses the text after `--simulate=`. It is pure: a recording named by signal=replay:FILE is
// only named here, and OpenReplaySignals (sim/sim_replay_options.h) opens it before the bus is
// built. An empty text (plain `--simulate`) is one controller with defaults, and so is each empty
// controller between `;` separators.
SimOptionsResult ParseSimOptions(std::string_view text);

// Why a dead or weak channel of `options` is not in the frame its channel counts make, or empty.
std::string CheckDamagedChannels(const ControllerOptions& options);

}  // namespace irtouch::sim
