// How many units a station (kestrune --watch --download) serves a minute, with one port busy and
// with four ports busy at once, on the simulated bus at the wire's pace (1 ms a transfer, as a
// full-speed interrupt endpoint is polled) and a short restart (100 ms away at each mode
// switch). Each unit is pulled out once its line is in the station log and the next is plugged
// in at its port at once (tests/support/line_operator.h), so the figures are the station's own
// pace, without an operator's hands.
//
//   station_bench [--units N] [--runs R]
//
// N units at each port (default 6), R runs of each case (default 3); it prints each run and the
// median of units a minute, and the ratio of the medians (four ports against one).

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_device_watcher.h"
#include "tests/support/line_operator.h"
#include "updater/app/station_watch.h"

namespace irtouch {
namespace {

// Units a minute for `ports` ports with `perPort` units each.
double UnitsAMinute(int ports, int perPort, const std::filesystem::path& folder,
                    const std::string& image) {
    sim::SimBus bus;
    std::vector<std::pair<std::size_t, std::string>> line;
    for (int k = 0; k < ports * perPort; ++k) {
        sim::ControllerOptions o;
        o.latencyUs = 1000;
        o.replugMs = 100;
        o.port = "1-" + std::to_string(k % ports + 1);
        line.emplace_back(bus.AddController(o, /*attached=*/k < ports), o.port);
    }
    sim::SimDeviceLister lister(bus);
    sim::SimDeviceWatcher watcher(bus);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = image;
    command.watch = true;
    command.logPath = (folder / ("station-" + std::to_string(ports) + ".jsonl")).string();
    std::filesystem::remove(command.logPath);
    command.settingsPath = "/nonexistent/oviktouch.ini";
    const test::LineOperator operatorAtTheLine(bus, command.logPath, line);
    UpdaterConsole console;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    console.out = quiet;
    console.err = quiet;
    console.stopSignal = [&] { return operatorAtTheLine.StopSignal(); };
    const auto start = std::chrono::steady_clock::now();
    RunStationWatch(command, bus, lister, watcher, console);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(quiet);
    const std::size_t served = test::StationLogLines(command.logPath).size();
    return served * 60.0 / seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace irtouch

int main(int argc, char** argv) {
    int units = 6;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--units" && i + 1 < argc) units = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: station_bench [--units N] [--runs R]\n");
            return 2;
        }
    }
    if (units < 1 || runs < 1) return 2;
    static int appArgc = 1;
    static char appName[] = "station_bench";
    static char* appArgv[] = {appName, nullptr};
    QCoreApplication app(appArgc, appArgv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("station_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A 24 KB image: about 400 packets of 64 bytes.
    const std::string image = (folder / "line.rom").string();
    {
        std::ofstream file(image, std::ios::binary);
        for (int i = 0; i < 24 * 1024; ++i) file.put(static_cast<char>(i * 7 + 3));
    }
    std::printf("units a minute, %d units at each port, %d runs\n", units, runs);
    std::vector<double> one, four;
    for (int r = 0; r < runs; ++r) {
        one.push_back(irtouch::UnitsAMinute(1, units, folder, image));
        four.push_back(irtouch::UnitsAMinute(4, units, folder, image));
        std::printf("run %d: one port %.1f, four ports %.1f\n", r + 1, one.back(), four.back());
        std::fflush(stdout);
    }
    const double m1 = irtouch::Median(one), m4 = irtouch::Median(four);
    std::printf("median: one port %.1f units a minute, four ports %.1f; four against one %.2fx\n", m1,
                m4, m4 / m1);
    std::filesystem::remove_all(folder);
    return 0;
}
