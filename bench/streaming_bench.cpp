// The cost of streaming: one whole frame of 4096 channels in checked framing (75 request and
// reply pairs) through the acquisition worker, the viewer's commands, the HID channel and the
// simulated bus. Drawing is left out; the renderer has its own benchmark.
//
//   BM_StreamingCycle: zero latency, so everything measured is the host's own work. Run twice
//                      side by side: without recording (/0) and with every frame recorded
//                      (/1), the recorder's writer thread deflating and writing to a file in
//                      the system's temporary folder meanwhile.
//                      ns_per_packet is wall time; worker_cpu_ns_per_packet the processor time
//                      of the worker's own thread, which is what recording adds to the worker:
//                      on a loaded machine with few cores the writer thread also takes processor
//                      time the worker would have had, which shows in the wall time only.
//   BM_StreamingWire:  1000 us per transfer, as a full-speed interrupt endpoint; how close the
//                      frame rate comes to what the wire alone allows; again without and with
//                      recording.
//   BM_LinkFloor:      the default controller (400 + 240 channels, 12 packets a frame) at 1000 us
//                      a transfer, drawn by nobody: the share of one core that the process
//                      spends only on streaming over the simulated wire, each transfer a sleep
//                      and a wake-up as on a real endpoint. What the viewer's window costs while
//                      it streams (bench/window_cpu) is this floor plus drawing and painting.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "bench/allocation_counter.h"
#include "bench/cpu_time.h"
#include "link/hid_channel.h"
#include "sim/sim_bus.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/acquisition/recording_sink.h"
#include "recording/recorder.h"

namespace irtouch {
namespace {

constexpr int kPacketsPerFrame = 75;

std::string BenchFile() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/streaming-bench-" +
           std::to_string(::getpid()) + ".dircd";
}

// Stands between the worker and the recording sink, which can only be made once the rig's
// context exists.
struct LateSink final : FrameSink {
    FrameSink* inner = nullptr;
    void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) override {
        if (inner != nullptr) inner->DrawSignalGrid(fullScale, frame);
    }
};

sim::ControllerOptions LargeController(uint32_t latencyUs) {
    sim::ControllerOptions options;
    options.channelsA = 2048;
    options.channelsB = 2048;
    options.variant = 0x0100;
    options.signal = {sim::SignalKind::Ramp, 0};
    options.latencyUs = latencyUs;
    return options;
}

struct StreamingRig {
    explicit StreamingRig(uint32_t latencyUs, FrameSink* sink = nullptr)
        : StreamingRig(LargeController(latencyUs), sink) {}
    StreamingRig(const sim::ControllerOptions& options, FrameSink* sink)
        : worker{channel, commands, context, sink} {
        bus.AddController(options);
        channel.Discover(0x1AAD, 0x000F);
        context.autoStopEnabled = 0;
        context.runFlag = 1;
        context.workerState = WorkerState::Greeting;
        while (context.workerState.load() != WorkerState::Streaming) worker.Step();
    }
    bool Healthy(int packetsPerFrame = kPacketsPerFrame) const {
        return context.packetCount.load() == packetsPerFrame &&
               context.statistics.packetsFailed.load() == 0 &&
               context.workerState.load() == WorkerState::Streaming;
    }

    sim::SimBus bus;
    HidChannel channel{bus, ChannelKind::Viewer};
    AcquisitionContext context;
    ViewerCommands commands{channel, context};
    AcquisitionWorker worker;
};

void BM_StreamingCycle(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    recording::Recorder recorder;
    LateSink late;
    StreamingRig rig(0, &late);
    RecordingSink sink(rig.context, nullptr, recorder);
    late.inner = &sink;
    const std::string path = BenchFile();
    if (recording && !recorder.Start(path, RecordingHeaderNow(rig.context, "streaming_bench"))) {
        state.SkipWithError(recorder.Error().c_str());
        return;
    }
    rig.worker.Step();  // one cycle outside the measurement, so first-use costs stay out
    const uint64_t allocationsBefore = bench::Allocations();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench::ThreadCpuSeconds() * 1e9;
    for (auto _ : state) rig.worker.Step();
    const double cpu = bench::ThreadCpuSeconds() * 1e9 - cpuStart;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    if (!rig.Healthy()) state.SkipWithError("streaming failed");
    const double frames = static_cast<double>(state.iterations());
    state.counters["ns_per_packet"] =
        std::chrono::duration<double, std::nano>(elapsed).count() / (frames * kPacketsPerFrame);
    state.counters["worker_cpu_ns_per_packet"] = cpu / (frames * kPacketsPerFrame);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    if (recording) {
        // Frames the writer had not taken when the ring was full are not recorded; the worker
        // never waits for them.
        const double offered = static_cast<double>(recorder.FramesOffered());
        const std::string failure = recorder.Stop();
        if (!failure.empty()) state.SkipWithError(failure.c_str());
        state.counters["recorded_share"] =
            offered > 0 ? static_cast<double>(recorder.FramesWritten()) / offered : 0;
        std::remove(path.c_str());
    }
}
BENCHMARK(BM_StreamingCycle)->Arg(0)->Arg(1)->ArgName("recording");

void BM_StreamingWire(benchmark::State& state) {
    const uint32_t latencyUs = 1000;
    const bool recording = state.range(0) != 0;
    recording::Recorder recorder;
    LateSink late;
    StreamingRig rig(latencyUs, &late);
    RecordingSink sink(rig.context, nullptr, recorder);
    late.inner = &sink;
    const std::string path = BenchFile();
    if (recording && !recorder.Start(path, RecordingHeaderNow(rig.context, "streaming_bench"))) {
        state.SkipWithError(recorder.Error().c_str());
        return;
    }
    rig.worker.Step();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) rig.worker.Step();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!rig.Healthy()) state.SkipWithError("streaming failed");
    // Each packet is one request and one reply, each taking one period of the endpoint.
    const double wireFrameSeconds = kPacketsPerFrame * 2 * latencyUs * 1e-6;
    const double frameRate = static_cast<double>(state.iterations()) / seconds;
    state.counters["frames_per_s"] = frameRate;
    state.counters["wire_efficiency"] = frameRate * wireFrameSeconds;
    if (recording) {
        const uint64_t offered = recorder.FramesOffered();
        const std::string failure = recorder.Stop();
        if (!failure.empty()) state.SkipWithError(failure.c_str());
        state.counters["recorded_share"] =
            offered > 0 ? static_cast<double>(recorder.FramesWritten()) / double(offered) : 0;
        std::remove(path.c_str());
    }
}
BENCHMARK(BM_StreamingWire)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("recording")
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LinkFloor(benchmark::State& state) {
    sim::ControllerOptions options;  // the default controller: touch signal, 400 + 240 channels
    options.latencyUs = 1000;
    StreamingRig rig(options, nullptr);
    rig.worker.Step();
    const double cpuStart = bench::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) rig.worker.Step();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    if (!rig.Healthy(12)) state.SkipWithError("streaming failed");
    state.counters["frames_per_s"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
}
BENCHMARK(BM_LinkFloor)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace irtouch

BENCHMARK_MAIN();
