#pragma once
// The signal a simulated controller streams: one unsigned byte per channel, group A (channels
// 0..channelsA-1) followed by group B. Every value is a pure function of the options, the seed,
// the frame number and the controller's power, gain and view settings, so a run repeats exactly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/viewer_protocol.h"
#include "sim/sim_options.h"

namespace irtouch::recording {
class RecordingReader;
}

namespace irtouch::sim {

// Power and gain move in whole steps within these bounds, starting at 0.
inline constexpr int kMinStep = -4;
inline constexpr int kMaxStep = 4;

// Settings record byte kRecordOutputSelect.
enum class OutputSelect : uint8_t { Base = 0, LeftPerspective = 1, RightPerspective = 2 };

// The controller state that shapes the touch signal.
struct SignalState {
    int powerStep = 0;
    int gainStep = 0;
    uint8_t outputSelect = 0;
};

// Where the touch shadows each group in one frame, as channel numbers within the group. The
// centre may lie outside the group while the touch enters or leaves the screen.
struct TouchCentre {
    int inA = 0;
    int inB = 0;
};

class SimSignal {
public:
    SimSignal(const SignalOptions& options, uint16_t channelsA, uint16_t channelsB, uint32_t seed);

    // Channels held by a frame: channelsA + channelsB, at most kFrameSize; the controller's
    // frame buffer holds no more, and channels past it read as 0.
    std::size_t FrameChannels() const { return m_frameChannels; }

    // Writes frame `frameNumber` into out[0, FrameChannels()). A replay gives frame N of the
    // recording for frame N + 1 (the controller starts frame 1 at the first packet request), in
    // a loop; power, gain and the output selection do not change it. Dead and weak channels
    // read their share of what they would read, whatever the signal.
    void Generate(uint64_t frameNumber, const SignalState& state, uint8_t* out) const;

    // The level the controller reports as its base line once it has been configured: the
    // middle of its steady levels, never 0, since the host takes 0 for "not configured".
    uint8_t BaseLine() const;

    // Where the touch is in frame `frameNumber` for the given outputSelect.
    TouchCentre TouchAt(uint64_t frameNumber, uint8_t outputSelect) const;

    // Channels either side of the touch centre that the shadow darkens.
    static constexpr int kShadowReach = 2;
    // How far a perspective view moves the shadow in group A.
    static constexpr int kPerspectiveShift = 6;
    // Counts one power step adds to every steady level.
    static constexpr int kPowerCounts = 12;
    // Frames the touch takes to cross the screen once.
    static constexpr uint64_t kCrossingFrames = 200;

private:
    // The signal before dead and weak channels are taken down.
    void GenerateLevels(uint64_t frameNumber, const SignalState& state, uint8_t* out) const;

    SignalOptions m_options;
    uint16_t m_channelsA;
    uint16_t m_channelsB;
    uint32_t m_seed;
    std::size_t m_frameChannels;
    std::vector<uint8_t> m_steady;  // per-channel steady level of the touch signal
    // The recording a replay signal plays; decoding moves the reader's own position, which is
    // not part of what the signal is, so a const Generate may use it.
    std::shared_ptr<recording::RecordingReader> m_replay;
};

}  // namespace irtouch::sim
