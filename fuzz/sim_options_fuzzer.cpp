// The text of --simulate=OPTIONS: any bytes. Refused with a message, or accepted with every value
// inside the bounds the simulated controller relies on. The parser touches no file, whatever the
// text names.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz/support/fuzz_check.h"
#include "link/viewer_protocol.h"
#include "sim/sim_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch::sim;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SimOptionsResult result = ParseSimOptions(text);
    if (!result.options) {
        FUZZ_CHECK(!result.error.empty());
        return 0;
    }
    FUZZ_CHECK(result.error.empty());
    FUZZ_CHECK(!result.options->controllers.empty());
    for (const ControllerOptions& c : result.options->controllers) {
        const uint32_t channels = uint32_t{c.channelsA} + c.channelsB;
        FUZZ_CHECK(channels >= 1 && channels <= 0xFFFF);
        FUZZ_CHECK(c.reportLength >= 1 && c.reportLength <= 64);
        FUZZ_CHECK(c.latencyUs <= kMaxLatencyUs);
        FUZZ_CHECK(c.replugMs <= kMaxReplugMs);
        if (c.layout.id == kLayout0288) {
            FUZZ_CHECK(c.layout.blockSize >= 1 && c.layout.blockSize <= 0x10000);
            FUZZ_CHECK(c.layout.appLength >= 1 && c.layout.appLength <= kMaxAppLength);
            FUZZ_CHECK(uint64_t{c.layout.appStart} + c.layout.appLength <= 0x100000000ULL);
        } else {
            FUZZ_CHECK(c.layout.id == kLayout0200);
        }
        // A recording to replay is only named by the parser, which reads no file; its channel
        // counts, and so the bounds of its damaged channels, are checked once it is opened.
        const bool replay = c.signal.kind == SignalKind::Replay;
        FUZZ_CHECK(replay || !c.signal.channelsGiven);
        std::set<uint32_t> damaged;
        for (const ChannelDamage& damage : c.signal.damage) {
            FUZZ_CHECK(replay ||
                       (damage.channel < channels && damage.channel < irtouch::kFrameSize));
            FUZZ_CHECK(damage.percent <= 100 && damage.fromFrame >= 1);
            FUZZ_CHECK(damaged.insert(damage.channel).second);
        }
        std::set<uint64_t> positions;
        for (const Fault& fault : c.faults) {
            FUZZ_CHECK(fault.position >= 1);
            FUZZ_CHECK(positions.insert(fault.position).second);
        }
    }
    return 0;
}
