#pragma once
// The end-of-line check: every channel of every frame of a run judged by the per-channel test of
// the settings row (ChannelPasses), with the rule and thresholds of the controller's device
// information or those named in their place, plus a floor for channels dead from the start.
// A dead channel is its own reference, so every relative test passes it; the floor is what
// catches it: a channel at or below the ABS threshold in the first frame fails in every frame in
// which it is still there. A channel fails the check when it fails in more than a tolerance of
// the frames. Pure: no window, no files, no clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/acquisition/device_info.h"

namespace irtouch {

// A test named in place of the controller's: the mode of the settings row and its threshold.
struct CheckRule {
    enum class Kind : uint8_t { Abs, Absdiff, Reldiff };
    Kind kind = Kind::Reldiff;
    // Abs: the value threshold; Absdiff: the drop; Reldiff: the level code (8, 16, 32, 64, 128).
    uint8_t value = 16;

    bool operator==(const CheckRule&) const = default;
};

// "reldiff:P%" with P one of the percentages of the settings row (12, 25, 37, 50, 75; the % may
// be left out), "absdiff:V" or "abs:V" with V from 0 to 255; nothing else.
std::optional<CheckRule> ParseCheckRule(std::string_view text);

// The device information with `rule` in its mode fields, as ticking the mode's box and typing the
// threshold into the settings row would leave it.
DeviceInfo WithRule(DeviceInfo info, const CheckRule& rule);

// The test that ChannelPasses applies with `info`, in the words of ParseCheckRule.
std::string DescribeRule(const DeviceInfo& info);

// A touch passing over the screen during a run shadows each channel it crosses for a few frames,
// a handful in a hundred, and one there in the first frame puts the channels under it below the
// floor for as long; a failing channel fails in most frames. A channel fails the check when it
// fails in more than this share of the frames.
inline constexpr unsigned kDefaultCheckTolerance = 20;  // per cent

struct CheckSettings {
    std::optional<CheckRule> rule;  // empty: the controller's own
    unsigned tolerancePercent = kDefaultCheckTolerance;  // 0..100
};

enum class ChannelGroup : uint8_t { A, B };

// A channel that fails the check.
struct ChannelFinding {
    uint32_t index = 0;     // in the frame, from 0, group A first
    ChannelGroup group = ChannelGroup::A;
    uint32_t position = 0;  // in its group, from 0
    uint64_t failures = 0;  // frames in which it failed
    uint8_t reference = 0;  // its value in the reference of the last frame
    uint8_t lowest = 0;     // its lowest value over the run
    bool underFloor = false;  // at or below the floor in the first frame

    bool operator==(const ChannelFinding&) const = default;
};

struct CheckResult {
    uint64_t frames = 0;
    uint16_t channelsA = 0;
    uint16_t channelsB = 0;  // of which the frame holds at most kFrameSize in all
    std::string rule;        // DescribeRule of the test applied
    uint8_t floor = 0;       // the ABS threshold
    unsigned tolerancePercent = kDefaultCheckTolerance;
    std::vector<ChannelFinding> failed;  // in frame order

    uint32_t Channels() const;
    // No frame judged is no pass.
    bool Passed() const { return frames > 0 && failed.empty(); }
};

class ChannelCheck {
public:
    // The channel counts, the rule (unless the settings name one) and the floor come from `info`.
    ChannelCheck(const DeviceInfo& info, const CheckSettings& settings);

    // Judges one frame against its reference; both hold at least the channels of the check.
    // Allocates nothing.
    void AddFrame(const uint8_t* reference, const uint8_t* frame);

    uint64_t Frames() const { return m_frames; }
    CheckResult Result() const;

private:
    DeviceInfo m_info;  // with the rule in force
    unsigned m_tolerance;
    uint32_t m_channels;
    uint64_t m_frames = 0;
    std::vector<uint64_t> m_failures;
    std::vector<uint8_t> m_reference;
    std::vector<uint8_t> m_lowest;
    std::vector<uint8_t> m_underFloor;
};

}  // namespace irtouch
