/*
 * Counts, per channel, the frames in which it fails, and turns the counts into findings at the
 * end. A rule given as text is parsed, written into a copy of the device information by WithRule,
 * and from then on ChannelPasses sees it as if the controller had sent it. AddFrame gathers the
 * counts and Result reads them without changing them, so a result can also be taken in the middle
 * of a run.
 */
#include "viewer/display/channel_check.h"

#include <algorithm>
#include <charconv>

#include "link/viewer_protocol.h"
#include "viewer/display/display_settings.h"

namespace irtouch {

namespace {

// The whole text must be a plain decimal number from 0 to 255. from_chars takes no leading blanks
// or plus sign, and the end check refuses leftovers: "12x" stops at the x and "256" is out of
// range, so both give nothing.
std::optional<uint8_t> ParseByte(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<CheckRule> ParseCheckRule(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view mode = text.substr(0, colon);
    std::string_view value = text.substr(colon + 1);
    if (mode == "reldiff") {
        // One trailing percent sign is dropped, so "25%" and "25" both match the item "25%" at
        // index 1 and give code 16. A value such as "30" matches no item and is refused.
        if (!value.empty() && value.back() == '%') value.remove_suffix(1);
        for (std::size_t i = 0; i < kReldiffItems.size(); ++i) {
            const std::string_view item = kReldiffItems[i];
            if (!value.empty() && item.substr(0, item.size() - 1) == value)
                return CheckRule{CheckRule::Kind::Reldiff,
                                 ReldiffCodeForIndex(static_cast<int>(i))};
        }
        return std::nullopt;
    }
    const std::optional<uint8_t> byte = ParseByte(value);
    if (!byte) return std::nullopt;
    if (mode == "absdiff") return CheckRule{CheckRule::Kind::Absdiff, *byte};
    if (mode == "abs") return CheckRule{CheckRule::Kind::Abs, *byte};
    return std::nullopt;
}

// Exactly one mode flag ends up set, and just that mode's threshold is replaced. Under Reldiff or
// Absdiff the controller's ABS value therefore survives and remains the floor; an Abs rule moves
// the floor together with the test.
DeviceInfo WithRule(DeviceInfo info, const CheckRule& rule) {
    info[DeviceInfo::kReldiffOn] = rule.kind == CheckRule::Kind::Reldiff ? 1 : 0;
    info[DeviceInfo::kAbsdiffOn] = rule.kind == CheckRule::Kind::Absdiff ? 1 : 0;
    info[DeviceInfo::kAbsOn] = rule.kind == CheckRule::Kind::Abs ? 1 : 0;
    switch (rule.kind) {
        case CheckRule::Kind::Reldiff: info[DeviceInfo::kReldiffCode] = rule.value; break;
        case CheckRule::Kind::Absdiff: info[DeviceInfo::kAbsdiffValue] = rule.value; break;
        case CheckRule::Kind::Abs: info[DeviceInfo::kAbsValue] = rule.value; break;
    }
    return info;
}

std::string DescribeRule(const DeviceInfo& info) {
    // In the order ChannelPasses decides.
    if (info[DeviceInfo::kReldiffOn] == 1) {
        const uint8_t code = info[DeviceInfo::kReldiffCode];
        // An unknown code maps to index 2, so converting back exposes it: 20 gives index 2, which
        // gives 32, not 20, and the text becomes "reldiff:level 20".
        const int index = IndexForReldiffCode(code);
        // A code outside the table is tested as it stands, so it is told as it stands.
        if (ReldiffCodeForIndex(index) == code)
            return "reldiff:" + std::string(kReldiffItems[static_cast<std::size_t>(index)]);
        return "reldiff:level " + std::to_string(code);
    }
    if (info[DeviceInfo::kAbsdiffOn] == 1)
        return "absdiff:" + std::to_string(info[DeviceInfo::kAbsdiffValue]);
    return "abs:" + std::to_string(info[DeviceInfo::kAbsValue]);
}

uint32_t CheckResult::Channels() const {
    return std::min<uint32_t>(uint32_t{channelsA} + channelsB, kFrameSize);
}

// The tolerance is capped at 100, at which no channel can fail the check. The channel count is
// capped at the frame size so AddFrame stays inside the frame. The lowest values start at 255 so
// that the first frame always replaces or equals them.
ChannelCheck::ChannelCheck(const DeviceInfo& info, const CheckSettings& settings)
    : m_info(settings.rule ? WithRule(info, *settings.rule) : info),
      m_tolerance(std::min(settings.tolerancePercent, 100u)),
      m_channels(std::min<uint32_t>(info.totalChannels(), kFrameSize)),
      m_failures(m_channels, 0),
      m_reference(m_channels, 0),
      m_lowest(m_channels, 255),
      m_underFloor(m_channels, 0) {}

void ChannelCheck::AddFrame(const uint8_t* reference, const uint8_t* frame) {
    const uint8_t floor = m_info[DeviceInfo::kAbsValue];
    const bool first = m_frames == 0;
    for (uint32_t k = 0; k < m_channels; ++k) {
        const uint8_t value = frame[k];
        // The mark is set by the first frame alone and kept for the run. With a floor of 20, a
        // channel starting at 15 fails until it rises to 21, and fails again if it sinks back; one
        // that starts at 30 never gets the mark. Both tests are joined by "or", so a frame adds at
        // most one failure per channel.
        if (first) m_underFloor[k] = value <= floor ? 1 : 0;
        // A channel at or below the floor from the start fails for as long as it stays there.
        const bool fails = !ChannelPasses(m_info, reference[k], value) ||
                           (m_underFloor[k] != 0 && value <= floor);
        if (fails) ++m_failures[k];
        m_reference[k] = reference[k];
        m_lowest[k] = std::min(m_lowest[k], value);
    }
    ++m_frames;
}

CheckResult ChannelCheck::Result() const {
    CheckResult result;
    result.frames = m_frames;
    result.channelsA = m_info.channelsA();
    result.channelsB = m_info.channelsB();
    result.rule = DescribeRule(m_info);
    result.floor = m_info[DeviceInfo::kAbsValue];
    result.tolerancePercent = m_tolerance;
    // Without frames the result still carries the rule and counts, but its empty list of failures
    // is no pass, because Passed also asks for a frame.
    if (m_frames == 0) return result;
    // The share is compared by multiplying, which avoids rounding. At a tolerance of 20 over 50
    // frames, 10 failures give 1000 against 1000 and are let through, while 11 give 1100 and are
    // reported.
    for (uint32_t k = 0; k < m_channels; ++k) {
        // A touch over the screen in the first frame puts the channels under it below the
        // floor for a frame or two; like any other failure, the floor's counts only beyond the
        // tolerance.
        if (m_failures[k] * 100 <= uint64_t{m_tolerance} * m_frames) continue;
        ChannelFinding finding;
        finding.index = k;
        // Group B follows group A in the frame: with 100 channels in A, index 120 is position 20
        // of B.
        const bool inA = k < result.channelsA;
        finding.group = inA ? ChannelGroup::A : ChannelGroup::B;
        finding.position = inA ? k : k - result.channelsA;
        finding.failures = m_failures[k];
        finding.reference = m_reference[k];
        finding.lowest = m_lowest[k];
        finding.underFloor = m_underFloor[k] != 0;
        result.failed.push_back(finding);
    }
    return result;
}

}  // namespace irtouch
