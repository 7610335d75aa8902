/*
 * Completes parsed options with what only the recordings can tell. OpenReplaySignals takes each
 * replay controller in turn, has TakeReplayChannels check its recording and copy the channel
 * counts, and then runs the check of damaged channels that the parser left out for it.
 * LoadSimOptions puts the parser in front.
 */
#include "sim/sim_replay_options.h"

#include "platform/byte_order.h"
#include "recording/recording_reader.h"

namespace irtouch::sim {

namespace {

// A recording played as the signal gives the controller its channel counts: those of its first
// frame.
std::string TakeReplayChannels(ControllerOptions& options) {
    const std::string& path = options.signal.replayPath;
    recording::RecordingReader reader;
    if (!reader.Open(path) || !reader.Verify())
        return "signal=replay: cannot play " + reader.Error();
    // A controller plays its recording in a loop, whole: a damaged one is not cut to fit.
    if (!reader.DamageNote().empty())
        return "signal=replay: cannot play " + path + ": " + reader.DamageNote();
    if (reader.FrameCount() == 0)
        return "signal=replay: cannot play " + path + ": the recording holds no frame";
    // Entry 0 exists because an empty recording was refused above. Bytes 0 and 1 hold the count of
    // group A, bytes 2 and 3 that of group B.
    const recording::DeviceInfoBytes& info = reader.DeviceInfoAt(0);
    const uint16_t a = GetU16(&info[0]);
    const uint16_t b = GetU16(&info[2]);
    if (a + b == 0)
        return "signal=replay: cannot play " + path + ": its first frame has no channels";
    if (options.signal.channelsGiven && (a != options.channelsA || b != options.channelsB))
        return "channels=" + std::to_string(options.channelsA) + "x" +
               std::to_string(options.channelsB) + " does not agree with the recording " + path +
               ", which has " + std::to_string(a) + "x" + std::to_string(b) +
               "; leave channels out";
    options.channelsA = a;
    options.channelsB = b;
    return {};
}

}  // namespace

std::string OpenReplaySignals(SimOptions& options) {
    for (ControllerOptions& controller : options.controllers) {
        if (controller.signal.kind != SignalKind::Replay) continue;
        std::string error = TakeReplayChannels(controller);
        // Must follow the copying of the counts, or the channels would be checked against the
        // defaults.
        if (error.empty()) error = CheckDamagedChannels(controller);
        if (!error.empty()) return error;
    }
    return {};
}

SimOptionsResult LoadSimOptions(std::string_view text) {
    SimOptionsResult result = ParseSimOptions(text);
    if (!result.options) return result;
    result.error = OpenReplaySignals(*result.options);
    // Keeps the parser's rule that a result with an error carries no options.
    if (!result.error.empty()) result.options.reset();
    return result;
}

}  // namespace irtouch::sim
