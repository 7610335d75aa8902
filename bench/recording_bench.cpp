// Recording files: how long it takes to open an hour of frames and show the frame in its
// middle, and how big that hour is.
//
//   BM_OpenAndSeekMiddle: one hour of 640 channels (400 + 240) at 40 frames a second, 144 000
//                         frames of the simulated controller's touch signal, written once before
//                         the measurement; each iteration opens the file (reads it, checks every
//                         record, builds the index) and decodes frame 72 000.
//   BM_WriteFrame:        the writer thread's work per frame of the same signal.
//   BM_StreamHour/P:      the same hour arriving as a stream in pieces of P bytes (about one
//                         record, a pipe's buffer, a large read): each iteration indexes all of
//                         it; s_per_record is the reader's work per record as it arrives, and
//                         kept_bytes_per_frame what the reader holds afterwards for each frame
//                         (the stream's bytes, the index, the spare room of growing buffers).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/sim_signal.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"

namespace irtouch {
namespace {

constexpr uint16_t kChannelsA = 400;
constexpr uint16_t kChannelsB = 240;
constexpr uint32_t kFramesPerSecond = 40;
constexpr uint32_t kHourFrames = 3600 * kFramesPerSecond;

std::string TempPath(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + "-" +
           std::to_string(::getpid()) + ".dircd";
}

recording::RecordingHeader Header() {
    recording::RecordingHeader header;
    header.channelsA = kChannelsA;
    header.channelsB = kChannelsB;
    PutU16(&header.deviceInfo[0], kChannelsA);
    PutU16(&header.deviceInfo[2], kChannelsB);
    header.programVersion = "recording_bench";
    return header;
}

// Writes `frames` frames of the touch signal; returns the file's size, 0 on failure.
uint64_t WriteTouchRecording(const std::string& path, uint32_t frames) {
    const sim::SimSignal signal({}, kChannelsA, kChannelsB, 1);
    recording::RecordingWriter writer;
    const recording::RecordingHeader header = Header();
    if (!writer.Open(path, header)) return 0;
    std::vector<uint8_t> frame(signal.FrameChannels());
    for (uint32_t n = 0; n < frames; ++n) {
        signal.Generate(n, {}, frame.data());
        if (!writer.Append(n * 1000 / kFramesPerSecond, frame.data(), frame.size(),
                           header.deviceInfo))
            return 0;
    }
    writer.Close();
    return writer.BytesWritten();
}

// The hour's recording, written once for all repetitions and removed at exit.
struct HourFile {
    HourFile() : path(TempPath("recording-bench-hour")), size(WriteTouchRecording(path, kHourFrames)) {}
    ~HourFile() { std::remove(path.c_str()); }
    std::string path;
    uint64_t size;
};

const HourFile& TheHour() {
    static const HourFile hour;
    return hour;
}

void BM_OpenAndSeekMiddle(benchmark::State& state) {
    const HourFile& hour = TheHour();
    const std::string& path = hour.path;
    const uint64_t size = hour.size;
    if (size == 0) {
        state.SkipWithError("cannot write the hour's recording");
        return;
    }
    uint8_t frame[recording::kMaxFrameBytes];
    for (auto _ : state) {
        recording::RecordingReader reader;
        if (!reader.Open(path) || reader.FrameCount() != kHourFrames ||
            !reader.ReadFrame(kHourFrames / 2, frame)) {
            state.SkipWithError("cannot read the hour's recording back");
            break;
        }
        benchmark::DoNotOptimize(frame[0]);
    }
    state.counters["MB_per_hour"] = static_cast<double>(size) / 1e6;
    state.counters["bytes_per_frame"] = static_cast<double>(size) / kHourFrames;
}
BENCHMARK(BM_OpenAndSeekMiddle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap in use, as the C library counts it.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and those mapped on their own
}

void BM_StreamHour(benchmark::State& state) {
    const HourFile& hour = TheHour();
    if (hour.size == 0) {
        state.SkipWithError("cannot write the hour's recording");
        return;
    }
    static const std::vector<uint8_t> bytes = [&hour] {
        std::vector<uint8_t> all;
        if (std::FILE* f = std::fopen(hour.path.c_str(), "rb")) {
            all.resize(hour.size);
            all.resize(std::fread(all.data(), 1, all.size(), f));
            std::fclose(f);
        }
        return all;
    }();
    const std::size_t piece = static_cast<std::size_t>(state.range(0));
    double keptPerFrame = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = HeapInUse();
        recording::RecordingReader reader;
        reader.Begin("bench");
        for (std::size_t fed = 0; fed < bytes.size(); fed += piece)
            reader.Append(bytes.data() + fed, std::min(piece, bytes.size() - fed));
        if (!reader.Finish() || reader.FrameCount() != kHourFrames) {
            state.SkipWithError("the stream did not give the hour's frames");
            break;
        }
        state.PauseTiming();
        keptPerFrame = static_cast<double>(HeapInUse() - heapBefore) / kHourFrames;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHourFrames);
    state.counters["s_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kHourFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept_bytes_per_frame"] = keptPerFrame;
    state.counters["file_bytes_per_frame"] = static_cast<double>(hour.size) / kHourFrames;
}
BENCHMARK(BM_StreamHour)
    ->Arg(320)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WriteFrame(benchmark::State& state) {
    const std::string path = TempPath("recording-bench-write");
    const sim::SimSignal signal({}, kChannelsA, kChannelsB, 1);
    recording::RecordingWriter writer;
    const recording::RecordingHeader header = Header();
    if (!writer.Open(path, header)) {
        state.SkipWithError(writer.Error().c_str());
        return;
    }
    std::vector<uint8_t> frame(signal.FrameChannels());
    uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        signal.Generate(n, {}, frame.data());
        state.ResumeTiming();
        writer.Append(n * 25, frame.data(), frame.size(), header.deviceInfo);
        ++n;
    }
    writer.Close();
    state.counters["bytes_per_frame"] =
        static_cast<double>(writer.BytesWritten()) / std::max<uint32_t>(n, 1);
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace irtouch

BENCHMARK_MAIN();
