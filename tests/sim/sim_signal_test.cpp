/*
 * Checks the sensor frames that SimSignal generates: exact values for the flat and ramp kinds, and
 * bounds and relations for the touch kind, whose levels carry noise. A frame holds group A's
 * channels followed by group B's, so with the usual 400 and 240 channels group B starts at index
 * 400. Generate depends on the seed, the frame number and the power, gain and perspective state,
 * which lets tests compare two signals, or one signal in two states, frame by frame. TouchAt tells
 * them where the shadow should lie.
 */
#include "sim/sim_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace irtouch::sim {
namespace {

// Generates one frame into a buffer of exactly FrameChannels bytes. The fill of 0xEE is there so
// that a channel Generate failed to write shows up as 238 and not as a plausible zero.
std::vector<uint8_t> Frame(const SimSignal& signal, uint64_t number, SignalState state = {}) {
    std::vector<uint8_t> frame(signal.FrameChannels(), 0xEE);
    signal.Generate(number, state, frame.data());
    return frame;
}

// Starting from 0.0 makes the sum a double. The frame must not be empty, as its size is the
// divisor.
double Mean(const std::vector<uint8_t>& frame) {
    return std::accumulate(frame.begin(), frame.end(), 0.0) / static_cast<double>(frame.size());
}

const SignalOptions kTouch{SignalKind::Touch, 0};

TEST(SimSignal, FlatAndRampAreExactAndIgnorePowerAndGain) {
    // Power and gain at their highest step and a shifted perspective: the touch signal reacts to
    // all three, the flat and ramp signals to none.
    const SignalState raised{kMaxStep, kMaxStep, 2};
    const SimSignal flat({SignalKind::Flat, 77}, 10, 6, 1);
    EXPECT_EQ(Frame(flat, 5, raised), std::vector<uint8_t>(16, 77));

    const SimSignal ramp({SignalKind::Ramp, 0}, 300, 0, 1);
    const auto frame = Frame(ramp, 9, raised);
    // The ramp is the channel index modulo 256. With 300 channels it starts again at 0 on channel
    // 256 and ends at 43 on channel 299.
    for (std::size_t k = 0; k < frame.size(); ++k) ASSERT_EQ(frame[k], k % 256) << k;
}

TEST(SimSignal, FrameHoldsAtMost4096Channels) {
    EXPECT_EQ(SimSignal(kTouch, 400, 240, 1).FrameChannels(), 640u);
    // The counts add up to 5000, so the frame is cut at its limit.
    EXPECT_EQ(SimSignal(kTouch, 4000, 1000, 1).FrameChannels(), kFrameSize);
    // Group B starts past the frame's end here, so its shadow must not be drawn out of bounds.
    const SimSignal signal(kTouch, 4096, 60000, 1);
    // Steps through a whole crossing in strides of 7, so the shadow is drawn at many positions.
    // The buffer is only as long as the frame, which lets a memory checker catch a write past it.
    for (uint64_t f = 0; f < SimSignal::kCrossingFrames; f += 7) Frame(signal, f);
}

TEST(SimSignal, DeadAndWeakChannelsReadTheirShareFromTheirFirstFrame) {
    SignalOptions flat{SignalKind::Flat, 200};
    // Channel 1 is dead from frame 1, channel 2 is dead from frame 3, and channel 4 keeps 25
    // percent from frame 1.
    flat.damage = {{1, 0, 1}, {2, 0, 3}, {4, 25, 1}};
    const SimSignal signal(flat, 4, 2, 1);
    // Channel 2 still reads 200 because its damage starts two frames later, and channel 4 reads
    // 200 * 25 / 100 = 50.
    EXPECT_EQ(Frame(signal, 1), (std::vector<uint8_t>{200, 0, 200, 200, 50, 200}));
    EXPECT_EQ(Frame(signal, 3), (std::vector<uint8_t>{200, 0, 0, 200, 50, 200}));

    // On the touch signal too, where the shadow and the noise move every level.
    SignalOptions touch = kTouch;
    touch.damage = {{10, 0, 1}, {300, 50, 1}};
    const SimSignal damaged(touch, 400, 240, 3);
    // The same seed gives the same noise and touch path, so this signal shows what the damaged one
    // would read without its damage.
    const SimSignal healthy(kTouch, 400, 240, 3);
    for (uint64_t f = 1; f < SimSignal::kCrossingFrames; f += 13) {
        const auto frame = Frame(damaged, f);
        EXPECT_EQ(frame[10], 0) << f;
        // The half is an integer division, so an odd level rounds down: 181 becomes 90.
        EXPECT_EQ(frame[300], Frame(healthy, f)[300] / 2) << f;
    }
}

TEST(SimSignal, TouchIsDeterministicForASeedAndDiffersAcrossSeedsAndFrames) {
    const SimSignal a(kTouch, 400, 240, 7);
    const SimSignal b(kTouch, 400, 240, 7);
    const SimSignal other(kTouch, 400, 240, 8);
    EXPECT_EQ(Frame(a, 3), Frame(b, 3));
    EXPECT_NE(Frame(a, 3), Frame(other, 3));
    EXPECT_NE(Frame(a, 3), Frame(a, 4));  // noise and the touch both move
}

TEST(SimSignal, TouchLevelsAreSteadyWithSmallNoiseAwayFromTheShadow) {
    const SimSignal signal(kTouch, 400, 240, 3);
    const auto first = Frame(signal, 10);
    const auto second = Frame(signal, 11);
    const TouchCentre c1 = signal.TouchAt(10, 0);
    const TouchCentre c2 = signal.TouchAt(11, 0);
    // Tells whether channel k lies within the shadow's reach of a touch centre. The centres are
    // counted within their own group, so group B's index is k minus 400: channel 450 is place 50
    // there.
    const auto nearTouch = [&](std::size_t k, const TouchCentre& c) {
        const int inA = static_cast<int>(k);
        const int inB = static_cast<int>(k) - 400;
        return (k < 400 && std::abs(inA - c.inA) <= SimSignal::kShadowReach) ||
               (k >= 400 && std::abs(inB - c.inB) <= SimSignal::kShadowReach);
    };
    for (std::size_t k = 0; k < first.size(); ++k) {
        // Both centres are excluded because the touch moves between the two frames, and a channel
        // shaded in just one of them would break the limit on the difference.
        if (nearTouch(k, c1) || nearTouch(k, c2)) continue;
        ASSERT_GE(first[k], 148) << k;
        ASSERT_LE(first[k], 222) << k;
        ASSERT_LE(std::abs(first[k] - second[k]), 4) << k;
    }
}

// The level at each group's centre must fall below 40, far under the 148 that unshaded channels
// keep. Movement in group A is checked between neighbouring frames, in group B across 100 frames.
TEST(SimSignal, TouchShadowsBothGroupsAndMovesFrameByFrame) {
    const SimSignal signal(kTouch, 400, 240, 1);
    for (const uint64_t f : {20u, 120u}) {
        const auto frame = Frame(signal, f);
        const TouchCentre centre = signal.TouchAt(f, 0);
        ASSERT_GE(centre.inA, 0);
        ASSERT_GE(centre.inB, 0);
        EXPECT_LT(frame[static_cast<std::size_t>(centre.inA)], 40) << f;
        EXPECT_LT(frame[400 + static_cast<std::size_t>(centre.inB)], 40) << f;
    }
    EXPECT_LT(signal.TouchAt(20, 0).inA, signal.TouchAt(21, 0).inA);
    EXPECT_LT(signal.TouchAt(20, 0).inB, signal.TouchAt(120, 0).inB);
}

TEST(SimSignal, PerspectiveMovesOnlyTheGroupAShadow) {
    const SimSignal signal(kTouch, 400, 240, 1);
    const uint64_t f = 50;
    const TouchCentre base = signal.TouchAt(f, 0);
    const TouchCentre left = signal.TouchAt(f, 1);
    const TouchCentre right = signal.TouchAt(f, 2);
    EXPECT_EQ(left.inA, base.inA - SimSignal::kPerspectiveShift);
    EXPECT_EQ(right.inA, base.inA + SimSignal::kPerspectiveShift);
    EXPECT_EQ(left.inB, base.inB);
    EXPECT_EQ(right.inB, base.inB);

    const auto baseFrame = Frame(signal, f, {0, 0, 0});
    const auto leftFrame = Frame(signal, f, {0, 0, 1});
    EXPECT_LT(leftFrame[static_cast<std::size_t>(left.inA)], 40);
    // The old centre must be bright again, which shows that the shadow moved and did not merely
    // widen.
    EXPECT_GT(leftFrame[static_cast<std::size_t>(base.inA)], 140);
    // Group B's half must match byte for byte, noise included, so the noise cannot depend on the
    // perspective either.
    EXPECT_TRUE(std::equal(baseFrame.begin() + 400, baseFrame.end(), leftFrame.begin() + 400));
}

// Every comparison uses frame 5 of one signal, so noise and touch position are the same and the
// change in the mean comes from the step alone. One step of power or gain has to move it by more
// than 8 levels.
TEST(SimSignal, PowerAndGainStepsRaiseAndLowerTheLevelsWithinBounds) {
    const SimSignal signal(kTouch, 400, 240, 1);
    const double plain = Mean(Frame(signal, 5));
    EXPECT_GT(Mean(Frame(signal, 5, {1, 0, 0})), plain + 8);
    EXPECT_LT(Mean(Frame(signal, 5, {-1, 0, 0})), plain - 8);
    EXPECT_GT(Mean(Frame(signal, 5, {0, 1, 0})), plain + 8);
    EXPECT_LT(Mean(Frame(signal, 5, {0, -1, 0})), plain - 8);
    // Steps beyond the bounds act as the bounds.
    EXPECT_EQ(Frame(signal, 5, {99, 99, 0}), Frame(signal, 5, {kMaxStep, kMaxStep, 0}));
    EXPECT_EQ(Frame(signal, 5, {-99, -99, 0}), Frame(signal, 5, {kMinStep, kMinStep, 0}));
}

// A flat signal reports its own level as the base line, except that a level of 0 must still give
// something above zero.
TEST(SimSignal, BaseLineIsNeverZero) {
    EXPECT_GT(SimSignal(kTouch, 4, 4, 1).BaseLine(), 0);
    EXPECT_GT(SimSignal({SignalKind::Ramp, 0}, 4, 4, 1).BaseLine(), 0);
    EXPECT_EQ(SimSignal({SignalKind::Flat, 90}, 4, 4, 1).BaseLine(), 90);
    EXPECT_GT(SimSignal({SignalKind::Flat, 0}, 4, 4, 1).BaseLine(), 0);
}

}  // namespace
}  // namespace irtouch::sim
