// The cost of a download: data packets of a 98304-byte image in the announced layout (blocks of
// 1024 bytes, 19 packets each, 1824 in all) through the updater's step machine, the HID channel
// and the simulated controller in download mode.
//
//   BM_DownloadCycle: zero latency, so everything measured is the host's own work per packet:
//                     building, key, checksum, write, read, acceptance, advance, progress.
//   BM_DownloadWire:  1000 us per transfer, as a full-speed interrupt endpoint; how close the
//                     whole image comes to the time its two transfers per packet take on the wire.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/allocation_counter.h"
#include "link/hid_channel.h"
#include "sim/sim_bus.h"
#include "updater/firmware/download.h"

namespace irtouch {
namespace {

constexpr uint32_t kImageLength = 98304;
constexpr uint16_t kPackets = 96 * 19;

class NullMessages final : public UpdaterMessages {
public:
    void Show(std::string_view, std::string_view, MessageIcon) override { ++shown; }
    int shown = 0;
};

// Counts what the progress bar is told, as a window's bar would take it.
class CountingView final : public ProcedureView {
public:
    void SetProgressPosition(uint16_t position) override { last = position; }
    uint16_t last = 0;
};

struct DownloadRig {
    explicit DownloadRig(uint32_t latencyUs) {
        sim::ControllerOptions options;
        options.mode = sim::ControllerMode::Download;
        options.latencyUs = latencyUs;
        options.layout = {0x0288, 1024, 0x08004000, 0x18000};
        bus.AddController(options);
        channel.Discover(0xDF51, 0xDF51);
        context.view = &view;
        context.state.m_fileReady = 1;
        context.state.m_downloadCount = 1;
        context.state.m_imageLength = kImageLength;
        for (uint32_t i = 0; i < kImageLength; ++i)
            context.image.area[i] = static_cast<uint8_t>(i * 31 + 7);
        context.state.m_step = DownloadStep::Enter;
        while (context.state.m_step != DownloadStep::Data &&
               context.state.m_step != DownloadStep::Failed)
            RunDownloadStep(context, ProcedureKind::Download);
    }
    // One acknowledged data packet; after the last one the transfer is started afresh, so the
    // controller never leaves download mode while it is measured.
    void Packet() {
        RunDownloadStep(context, ProcedureKind::Download);
        if (context.state.m_step == DownloadStep::Stop) {
            context.state.m_blockIndex = 0;
            context.state.m_packetIndex = 0;
            context.state.m_packetsAcked = 0;
            context.state.m_step = DownloadStep::Start;
            RunDownloadStep(context, ProcedureKind::Download);
        }
    }
    bool Healthy() const {
        return context.state.m_step == DownloadStep::Data && messages.shown == 0 &&
               context.state.m_totalPackets == kPackets;
    }

    sim::SimBus bus;
    HidChannel channel{bus, ChannelKind::Updater};
    NullMessages messages;
    CountingView view;
    UpdaterContext context{channel, messages};
};

void BM_DownloadCycle(benchmark::State& state) {
    DownloadRig rig(0);
    rig.Packet();  // first-use costs stay out of the measurement
    const uint64_t allocationsBefore = bench::Allocations();
    for (auto _ : state) rig.Packet();
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    if (!rig.Healthy()) state.SkipWithError("download failed");
    state.counters["allocs_per_packet"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DownloadCycle);

void BM_DownloadWire(benchmark::State& state) {
    const uint32_t latencyUs = 1000;
    DownloadRig rig(latencyUs);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint16_t i = 0; i < kPackets; ++i) rig.Packet();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!rig.Healthy()) state.SkipWithError("download failed");
    // Each packet is one write and one reply, each taking one period of the endpoint.
    const double wireSeconds = static_cast<double>(state.iterations()) * kPackets * 2 *
                               latencyUs * 1e-6;
    state.counters["image_seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["wire_efficiency"] = wireSeconds / seconds;
}
BENCHMARK(BM_DownloadWire)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace irtouch

BENCHMARK_MAIN();
