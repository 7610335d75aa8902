#include "viewer/display/channel_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace irtouch {
namespace {

constexpr uint16_t kChannelsA = 6;
constexpr uint16_t kChannelsB = 4;
constexpr uint32_t kChannels = kChannelsA + kChannelsB;
constexpr uint64_t kFrames = 100;
constexpr uint8_t kLevel = 200;

// A fresh controller's settings: Reldiff at 25% (code 16), Absdiff 10, ABS 32.
DeviceInfo FreshController() {
    DeviceInfo info;
    info.setChannelsA(kChannelsA);
    info.setChannelsB(kChannelsB);
    info[DeviceInfo::kReldiffOn] = 1;
    info[DeviceInfo::kReldiffCode] = 16;
    info[DeviceInfo::kAbsdiffValue] = 10;
    info[DeviceInfo::kAbsValue] = 32;
    return info;
}

// The value of channel k in frame f (0-based).
using Signal = std::function<uint8_t(uint64_t f, uint32_t k)>;

// Runs the check as the worker feeds it: the first frame is the reference of every frame.
CheckResult CheckRun(const Signal& signal, const CheckSettings& settings = {},
                uint64_t frames = kFrames) {
    ChannelCheck check(FreshController(), settings);
    std::vector<uint8_t> reference(kChannels), frame(kChannels);
    for (uint64_t f = 0; f < frames; ++f) {
        for (uint32_t k = 0; k < kChannels; ++k) frame[k] = signal(f, k);
        if (f == 0) reference = frame;
        check.AddFrame(reference.data(), frame.data());
    }
    return check.Result();
}

uint8_t Noisy(uint64_t f, uint32_t k) {
    return static_cast<uint8_t>(kLevel - 3 + static_cast<int>((f * 7 + k * 13) % 7));
}

// A touch crossing the screen every 20 frames, one channel a frame, from off the screen: the
// channel under it keeps a quarter of its level and its neighbours half, as a finger's shadow.
// So each channel fails in 3 frames of 20.
uint8_t Touched(uint64_t f, uint32_t k) {
    const int distance = std::abs(static_cast<int>(f % 20) - 5 - static_cast<int>(k));
    if (distance == 0) return kLevel / 4;
    if (distance == 1) return kLevel / 2;
    return Noisy(f, k);
}

struct SignalCase {
    const char* name;
    Signal signal;
    CheckSettings settings;
    std::vector<ChannelFinding> failed;
};

std::vector<ChannelFinding> EveryChannelTouched() {
    std::vector<ChannelFinding> failed;
    for (uint32_t k = 0; k < kChannels; ++k) {
        const bool inA = k < kChannelsA;
        failed.push_back({k, inA ? ChannelGroup::A : ChannelGroup::B, inA ? k : k - kChannelsA,
                          15, Noisy(0, k), kLevel / 4, false});
    }
    return failed;
}

TEST(ChannelCheck, JudgesEachChannelOfATableOfSignals) {
    const SignalCase cases[] = {
        {"healthy and flat", [](auto, auto) { return kLevel; }, {}, {}},
        {"healthy with noise", Noisy, {}, {}},
        {"a passing touch stays within the tolerance", Touched, {}, {}},
        // A touch over channel 4 in the first frame: its reference is low, so the relative rule
        // passes it, and it leaves the floor with the touch.
        {"a touch in the first frame",
         [](auto f, auto k) { return k == 4 && f < 3 ? uint8_t{20} : Noisy(f, k); }, {}, {}},
        // The tolerance is what keeps a touch from failing every channel it crosses.
        {"a passing touch without tolerance", Touched, {std::nullopt, 0}, EveryChannelTouched()},
        // A relative test passes a channel that is its own dead reference; the floor fails it.
        {"dead from the start",
         [](auto f, auto k) { return k == 3 ? uint8_t{0} : Noisy(f, k); }, {},
         {{3, ChannelGroup::A, 3, 100, 0, 0, true}}},
        {"dying during the run",
         [](auto f, auto k) { return k == 7 && f >= 30 ? uint8_t{0} : Noisy(f, k); }, {},
         {{7, ChannelGroup::B, 1, 70, 197, 0, false}}},
        {"dying too late to count",
         [](auto f, auto k) { return k == 7 && f >= 90 ? uint8_t{0} : Noisy(f, k); }, {}, {}},
        // Weak from the start is its own reference too: below the floor it fails...
        {"weak below the floor",
         [](auto f, auto k) { return k == 2 ? uint8_t{20} : Noisy(f, k); }, {},
         {{2, ChannelGroup::A, 2, 100, 20, 20, true}}},
        {"weak at the floor", [](auto f, auto k) { return k == 2 ? uint8_t{32} : Noisy(f, k); },
         {}, {{2, ChannelGroup::A, 2, 100, 32, 32, true}}},
        // ... above it only a value threshold sees it.
        {"weak above the floor, relative rule",
         [](auto f, auto k) { return k == 2 ? uint8_t{100} : Noisy(f, k); }, {}, {}},
        {"weak above the floor, value rule",
         [](auto f, auto k) { return k == 2 ? uint8_t{100} : Noisy(f, k); },
         {CheckRule{CheckRule::Kind::Abs, 150}},
         {{2, ChannelGroup::A, 2, 100, 100, 100, true}}},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = CheckRun(c.signal, c.settings);
        EXPECT_EQ(result.frames, kFrames);
        EXPECT_EQ(result.Passed(), c.failed.empty());
        EXPECT_EQ(result.failed, c.failed);
    }
}

TEST(ChannelCheck, FailsAChannelOnlyAboveItsToleranceOfTheFrames) {
    // Channel 4 fails in the last `n` frames of 100.
    const auto failingLast = [](uint64_t n) {
        return [n](uint64_t f, uint32_t k) {
            return k == 4 && f >= kFrames - n ? uint8_t{0} : kLevel;
        };
    };
    EXPECT_TRUE(CheckRun(failingLast(20)).Passed());
    EXPECT_FALSE(CheckRun(failingLast(21)).Passed());
    EXPECT_TRUE(CheckRun(failingLast(50), {std::nullopt, 50}).Passed());
    EXPECT_FALSE(CheckRun(failingLast(1), {std::nullopt, 0}).Passed());
    EXPECT_TRUE(CheckRun(failingLast(99), {std::nullopt, 100}).Passed());
}

TEST(ChannelCheck, TheFloorCountsTheFramesAChannelStaysThere) {
    // Dead but for a few frames: still at the floor in more than the tolerance.
    const CheckResult flickering =
        CheckRun([](auto f, auto k) { return k == 4 && f % 10 != 9 ? uint8_t{0} : kLevel; });
    ASSERT_EQ(flickering.failed.size(), 1u);
    EXPECT_EQ(flickering.failed[0].failures, 90u);
    EXPECT_TRUE(flickering.failed[0].underFloor);
}

TEST(ChannelCheck, TheRuleNamedReplacesTheControllersAndSetsTheFloor) {
    // A drop of 60 from 200: 30%, within a 37% rule and beyond a 25% one; absdiff passes a drop
    // below its value only.
    const Signal dropping = [](uint64_t f, uint32_t k) {
        return k == 1 && f > 0 ? uint8_t{140} : kLevel;
    };
    struct RuleCase {
        const char* rule;
        bool passes;
        const char* described;
        uint8_t floor;
    } const cases[] = {
        {nullptr, false, "reldiff:25%", 32},  // the controller's own
        {"reldiff:37%", true, "reldiff:37%", 32},
        {"reldiff:25", false, "reldiff:25%", 32},
        {"absdiff:61", true, "absdiff:61", 32},
        {"absdiff:60", false, "absdiff:60", 32},
        {"abs:139", true, "abs:139", 139},
        {"abs:140", false, "abs:140", 140},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule ? c.rule : "the controller's");
        CheckSettings settings;
        if (c.rule != nullptr) {
            settings.rule = ParseCheckRule(c.rule);
            ASSERT_TRUE(settings.rule);
        }
        const CheckResult result = CheckRun(dropping, settings);
        EXPECT_EQ(result.Passed(), c.passes);
        EXPECT_EQ(result.rule, c.described);
        EXPECT_EQ(result.floor, c.floor);
    }
}

TEST(ChannelCheck, RefusesRulesTheSettingsRowCannotHold) {
    for (const char* text : {"", "reldiff", "reldiff:", "reldiff:30%", "reldiff:%", "absdiff:256",
                             "abs:-1", "abs: 3", "abs:3x", "ABS:3", "threshold:3", "abs:"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseCheckRule(text));
    }
}

TEST(ChannelCheck, TellsTheRuleAsTheRendererAppliesIt) {
    DeviceInfo info = FreshController();
    info[DeviceInfo::kAbsdiffOn] = 1;  // both sent by a controller: the relative rule decides
    EXPECT_EQ(DescribeRule(info), "reldiff:25%");
    info[DeviceInfo::kReldiffCode] = 20;  // not an item of the settings row: tested as it is
    EXPECT_EQ(DescribeRule(info), "reldiff:level 20");
    info[DeviceInfo::kReldiffOn] = 0;
    EXPECT_EQ(DescribeRule(info), "absdiff:10");
    info[DeviceInfo::kAbsdiffOn] = 0;
    EXPECT_EQ(DescribeRule(info), "abs:32");
}

TEST(ChannelCheck, NoFrameIsNoPass) {
    const CheckResult result = CheckRun([](auto, auto) { return kLevel; }, {}, 0);
    EXPECT_EQ(result.frames, 0u);
    EXPECT_FALSE(result.Passed());
}

}  // namespace
}  // namespace irtouch
