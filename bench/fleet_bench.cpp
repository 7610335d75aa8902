// kestrune --all on several simulated controllers in download mode, each of its own at 1000 us a
// transfer, as on a full-speed interrupt endpoint: the command runs one worker and one channel
// per controller, so eight should take about the time of one, and the host's work per packet
// should not grow with their number.
//
//   BM_FleetWire:   --all --download of a 32 KiB image on 1 and on 8 controllers, alternately
//                   in the same run; wall seconds of each, their ratio, and the process's CPU
//                   time per packet (the simulated controllers' work included) for each.
//   BM_FleetAllocs: allocations per data packet: --all --erase on 8 controllers with no wire
//                   time, for an image and for one twice as long; the difference over the
//                   packets added is what a packet costs, the setup of each run cancelling out.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/cpu_time.h"
#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "updater/app/fleet.h"
#include "updater/app/updater_cli.h"

namespace irtouch {
namespace {

// 19 data packets carry one 1024-byte block of the announced layout.
constexpr uint32_t kPacketsPerBlock = 19;

std::string WriteImage(uint32_t length) {
    const std::string path = "/tmp/irtouch-fleet-bench-" + std::to_string(length) + ".bin";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (uint32_t i = 0; i < length; ++i) file.put(static_cast<char>(i * 31 + 7));
    return path;
}

struct FleetRun {
    double seconds = 0;
    double cpuSeconds = 0;
    uint64_t allocations = 0;
    int status = -1;
};

FleetRun RunFleet(int controllers, uint32_t latencyUs, UpdaterAction action,
                  const std::string& file) {
    sim::SimBus bus;
    for (int i = 0; i < controllers; ++i) {
        sim::ControllerOptions options;
        options.mode = sim::ControllerMode::Download;
        options.latencyUs = latencyUs;
        options.replugMs = 0;
        bus.AddController(options);
    }
    sim::SimDeviceLister lister(bus);
    std::FILE* null = std::fopen("/dev/null", "w");
    UpdaterCommand command;
    command.action = action;
    command.file = file;
    command.all = true;
    command.settingsPath = "/nonexistent/oviktouch.ini";
    command.wait = std::chrono::seconds(30);
    UpdaterConsole console;
    console.out = null;
    console.err = null;
    console.pollInterval = std::chrono::milliseconds(5);

    FleetRun run;
    const uint64_t allocations = bench::Allocations();
    const double cpu = bench::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run.status = RunUpdaterCommand(command, bus, lister, console);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = bench::ProcessCpuSeconds() - cpu;
    run.allocations = bench::Allocations() - allocations;
    std::fclose(null);
    return run;
}

void BM_FleetWire(benchmark::State& state) {
    constexpr uint32_t kBlocks = 32;
    const std::string file = WriteImage(kBlocks * 1024);
    const double packets = kBlocks * kPacketsPerBlock;
    double one = 0, eight = 0, cpuOne = 0, cpuEight = 0;
    for (auto _ : state) {
        const FleetRun a = RunFleet(1, 1000, UpdaterAction::Download, file);
        const FleetRun b = RunFleet(8, 1000, UpdaterAction::Download, file);
        if (a.status != kExitSuccess || b.status != kExitSuccess) {
            state.SkipWithError("a download failed");
            break;
        }
        one += a.seconds;
        eight += b.seconds;
        cpuOne += a.cpuSeconds;
        cpuEight += b.cpuSeconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["one_s"] = one / n;
    state.counters["eight_s"] = eight / n;
    state.counters["eight_to_one"] = eight / one;
    state.counters["cpu_us_per_packet_one"] = cpuOne / n / packets * 1e6;
    state.counters["cpu_us_per_packet_eight"] = cpuEight / n / (8 * packets) * 1e6;
}
BENCHMARK(BM_FleetWire)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FleetAllocs(benchmark::State& state) {
    const std::string shorter = WriteImage(16 * 1024);
    const std::string longer = WriteImage(32 * 1024);
    double perPacket = 0;
    for (auto _ : state) {
        const FleetRun a = RunFleet(8, 0, UpdaterAction::Erase, shorter);
        const FleetRun b = RunFleet(8, 0, UpdaterAction::Erase, longer);
        if (a.status != kExitSuccess || b.status != kExitSuccess) {
            state.SkipWithError("an erase failed");
            break;
        }
        perPacket += (static_cast<double>(b.allocations) - static_cast<double>(a.allocations)) /
                     (8.0 * 16 * kPacketsPerBlock);
    }
    state.counters["allocs_per_packet"] = perPacket / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FleetAllocs)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace irtouch

BENCHMARK_MAIN();
