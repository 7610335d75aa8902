#include "sim/sim_signal.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "recording/recording_reader.h"

namespace irtouch::sim {

namespace {

// A 64-bit mixing function (the finaliser of splitmix64): cheap, stateless and well spread,
// so a channel's level depends on nothing but its inputs and frames can be made in any order.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

constexpr int kSteadyLow = 150;
constexpr int kSteadyHigh = 220;
constexpr int kNoiseReach = 2;  // noise is within +-kNoiseReach counts

// Fraction of its level, in sixteenths, that a shadowed channel keeps, by distance from the
// touch centre: the centre drops sharply and its neighbours less.
constexpr std::array<int, SimSignal::kShadowReach + 1> kShadowKeep = {2, 4, 8};

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

SimSignal::SimSignal(const SignalOptions& options, uint16_t channelsA, uint16_t channelsB,
                     uint32_t seed)
    : m_options(options),
      m_channelsA(channelsA),
      m_channelsB(channelsB),
      m_seed(seed),
      m_frameChannels(std::min<std::size_t>(std::size_t{channelsA} + channelsB, kFrameSize)) {
    if (m_options.kind == SignalKind::Replay) {
        // The options were checked when they were parsed; a file changed since then plays as
        // silence rather than stopping the controller.
        auto reader = std::make_shared<recording::RecordingReader>();
        if (reader->Open(m_options.replayPath) && reader->FrameCount() > 0)
            m_replay = std::move(reader);
        return;
    }
    if (m_options.kind != SignalKind::Touch) return;
    m_steady.resize(m_frameChannels);
    for (std::size_t k = 0; k < m_frameChannels; ++k) {
        const uint64_t h = Mix((uint64_t{m_seed} << 32) ^ k);
        m_steady[k] =
            static_cast<uint8_t>(kSteadyLow + static_cast<int>(h % (kSteadyHigh - kSteadyLow + 1)));
    }
}

uint8_t SimSignal::BaseLine() const {
    switch (m_options.kind) {
        case SignalKind::Flat: return std::max<uint8_t>(m_options.flatValue, 1);
        case SignalKind::Ramp: return 128;
        case SignalKind::Replay:
            if (m_replay && m_replay->DeviceInfoAt(0)[kRecordBaseLine] != 0)
                return m_replay->DeviceInfoAt(0)[kRecordBaseLine];
            return 128;
        case SignalKind::Touch: break;
    }
    return static_cast<uint8_t>((kSteadyLow + kSteadyHigh) / 2);
}

TouchCentre SimSignal::TouchAt(uint64_t frameNumber, uint8_t outputSelect) const {
    // The touch crosses both axes at once, a diagonal stroke that starts again at the corner;
    // the seed only moves where along that stroke the run begins.
    const uint64_t phase = (frameNumber + m_seed) % kCrossingFrames;
    TouchCentre centre;
    centre.inA = static_cast<int>(phase * m_channelsA / kCrossingFrames);
    centre.inB = static_cast<int>(phase * m_channelsB / kCrossingFrames);
    // A perspective view sees the shadow in group A from one side, so it lands further left or
    // right than in the base signal.
    if (outputSelect == static_cast<uint8_t>(OutputSelect::LeftPerspective))
        centre.inA -= kPerspectiveShift;
    else if (outputSelect == static_cast<uint8_t>(OutputSelect::RightPerspective))
        centre.inA += kPerspectiveShift;
    return centre;
}

void SimSignal::Generate(uint64_t frameNumber, const SignalState& state, uint8_t* out) const {
    GenerateLevels(frameNumber, state, out);
    // The options allow only channels inside the frame; the test keeps a stray one harmless.
    for (const ChannelDamage& damage : m_options.damage) {
        if (frameNumber < damage.fromFrame || damage.channel >= m_frameChannels) continue;
        uint8_t& level = out[damage.channel];
        level = static_cast<uint8_t>(level * damage.percent / 100);
    }
}

void SimSignal::GenerateLevels(uint64_t frameNumber, const SignalState& state,
                               uint8_t* out) const {
    switch (m_options.kind) {
        case SignalKind::Flat:
            std::fill_n(out, m_frameChannels, m_options.flatValue);
            return;
        case SignalKind::Ramp:
            for (std::size_t k = 0; k < m_frameChannels; ++k) out[k] = static_cast<uint8_t>(k);
            return;
        case SignalKind::Replay: {
            std::fill_n(out, m_frameChannels, uint8_t{0});
            if (!m_replay) return;
            const std::size_t count = m_replay->FrameCount();
            const std::size_t index = static_cast<std::size_t>((frameNumber + count - 1) % count);
            uint8_t frame[recording::kMaxFrameBytes];
            if (m_replay->ReadFrame(index, frame))
                std::copy_n(frame, std::min(m_replay->FrameLength(index), m_frameChannels), out);
            return;
        }
        case SignalKind::Touch: break;
    }

    const int power = std::clamp(state.powerStep, kMinStep, kMaxStep);
    const int gain = std::clamp(state.gainStep, kMinStep, kMaxStep);
    const uint64_t frameKey = Mix(frameNumber ^ (uint64_t{m_seed} << 32));
    for (std::size_t k = 0; k < m_frameChannels; ++k) {
        const int noise = static_cast<int>(Mix(frameKey ^ k) % (2 * kNoiseReach + 1)) - kNoiseReach;
        int level = m_steady[k] + noise + power * kPowerCounts;
        // One gain step scales every level by an eighth; a gain the levels cannot follow
        // saturates at 255 or 0, as the controller's converter would.
        level = level * (16 + 2 * gain) / 16;
        out[k] = Clamp(level);
    }

    const TouchCentre centre = TouchAt(frameNumber, state.outputSelect);
    const auto shadow = [&](int centreInGroup, int groupSize, std::size_t groupStart) {
        for (int d = -kShadowReach; d <= kShadowReach; ++d) {
            const int channel = centreInGroup + d;
            if (channel < 0 || channel >= groupSize) continue;
            const std::size_t k = groupStart + static_cast<std::size_t>(channel);
            if (k >= m_frameChannels) continue;
            out[k] = static_cast<uint8_t>(out[k] * kShadowKeep[std::abs(d)] / 16);
        }
    };
    shadow(centre.inA, m_channelsA, 0);
    shadow(centre.inB, m_channelsB, m_channelsA);
}

}  // namespace irtouch::sim
