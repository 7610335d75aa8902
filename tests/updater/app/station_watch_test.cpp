// kestrune --watch: a line of units on the simulated bus, plugged in and pulled out by the test
// as an operator would (tests/support/line_operator.h), four ports at once.

#include "updater/app/station_watch.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_device_watcher.h"
#include "tests/support/line_operator.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Image(std::size_t length) {
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

// Runs the station on `bus` with an operator at the line (`line`: the units in the order they
// come, each with its port) until every unit has its line in the log; its exit status and all it
// printed.
std::pair<int, std::string> Station(sim::SimBus& bus, const UpdaterCommand& command,
                                    const std::vector<std::pair<std::size_t, std::string>>& line,
                                    UnitLabels* labels = nullptr) {
    sim::SimDeviceLister lister(bus);
    sim::SimDeviceWatcher watcher(bus);
    const test::LineOperator operatorAtTheLine(bus, command.logPath, line);
    test::MemoryFile out, err;
    UpdaterConsole console;
    console.out = out.file;
    console.err = err.file;
    console.pollInterval = 1ms;
    console.stopSignal = [&] { return operatorAtTheLine.StopSignal(); };
    const int status = RunStationWatch(command, bus, lister, watcher, console, nullptr, labels);
    return {status, out.Take() + err.Take()};
}

// Twenty units at four ports, five after one another at each: two whose download fails (a reply
// spoilt), one pulled out in the middle of its write, the others healthy. Each is served once,
// each has its line in the log with its own identity and result; the healthy ones hold the image.
TEST(StationWatch, ALineOfTwentyUnitsIsServedOnceEachAndLogged) {
    constexpr int kUnits = 20;
    constexpr int kPorts = 4;
    sim::SimBus bus;
    std::vector<std::pair<std::size_t, std::string>> line;
    const std::set<int> faulty = {5, 11};
    constexpr int kPulledOut = 8;
    for (int k = 0; k < kUnits; ++k) {
        sim::ControllerOptions o;
        o.latencyUs = 0;
        o.replugMs = 0;
        o.port = "1-" + std::to_string(k % kPorts + 1);
        o.serial = "U" + std::to_string(k);
        if (faulty.count(k) != 0) o.faults = {{sim::FaultKind::BadSum, 12}};
        if (k == kPulledOut) o.faults = {{sim::FaultKind::Unplug, 40}};
        line.emplace_back(bus.AddController(o, /*attached=*/k < kPorts), o.port);
    }
    const test::TempFolder folder;
    const std::vector<uint8_t> image = Image(3000);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = folder.File("line.rom");
    std::ofstream(command.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    command.watch = true;
    command.logPath = folder.File("station.jsonl");
    command.settingsPath = "/nonexistent/oviktouch.ini";
    command.labels.station = "line 1";

    const auto [status, said] = Station(bus, command, line);

    EXPECT_EQ(status, kExitFailure) << "three units failed";
    const std::vector<QJsonObject> lines = test::StationLogLines(command.logPath);
    std::string logged;
    for (const QJsonObject& line : lines)
        logged += line["port"].toString().toStdString() + " " +
                  line["serial"].toString().toStdString() + " " +
                  line["result"].toString().toStdString() + "\n";
    ASSERT_EQ(lines.size(), std::size_t(kUnits)) << logged << said;
    std::set<std::string> serials;
    for (const QJsonObject& line : lines) {
        const std::string serial = line["serial"].toString().toStdString();
        ASSERT_TRUE(serials.insert(serial).second) << "served twice: " << serial << "\n" << said;
        const int k = std::stoi(serial.substr(1));
        SCOPED_TRACE(serial);
        EXPECT_EQ(line["port"].toString().toStdString(), "1-" + std::to_string(k % kPorts + 1));
        EXPECT_EQ(line["station"].toString(), "line 1");
        EXPECT_EQ(line["command"].toString(), "download");
        const bool fails = faulty.count(k) != 0 || k == kPulledOut;
        EXPECT_EQ(line["result"].toString(), fails ? "failed" : "ok");
        if (!fails) {
            bool holds = false;
            bus.Inspect(std::size_t(k), [&](const sim::SimController& c) {
                const auto flash = c.Loader().Flash();
                holds = flash.size() >= image.size() &&
                        std::equal(image.begin(), image.end(), flash.begin());
            });
            EXPECT_TRUE(holds) << "the flash holds the image";
        }
        if (k == kPulledOut) {
            EXPECT_EQ(line["state"].toString(), "absent");
            EXPECT_FALSE(line["next"].toString().isEmpty());
        }
    }
    EXPECT_NE(said.find("Served 20 units: 17 ok, 3 not"), std::string::npos) << said;
}

// With labels scanned (--unit -), each unit takes the next label in the order scanned; a unit
// that comes when none is left is not served (nothing is sent to it) and its line says why.
TEST(StationWatch, EachUnitTakesTheNextScannedLabelAndOneWithoutIsNotServed) {
    sim::SimBus bus;
    std::vector<std::pair<std::size_t, std::string>> line;
    for (int k = 0; k < 3; ++k) {
        sim::ControllerOptions o;
        o.latencyUs = 0;
        o.replugMs = 0;
        o.port = "1-1";
        line.emplace_back(bus.AddController(o, /*attached=*/k == 0), o.port);
    }
    const test::TempFolder folder;
    UpdaterCommand command;
    command.action = UpdaterAction::Default;
    command.watch = true;
    command.logPath = folder.File("labels.jsonl");
    command.settingsPath = "/nonexistent/oviktouch.ini";
    // The scanner's lines, one of them no label (a control character), all read before the
    // first unit comes.
    std::FILE* scanner = std::tmpfile();
    std::fputs("BOX-7\n\x01\nBOX-8\r\n", scanner);
    std::rewind(scanner);
    UnitLabels labels(scanner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return labels.Ended(); }, 10000));

    const auto [status, said] = Station(bus, command, line, &labels);
    std::fclose(scanner);

    EXPECT_EQ(status, kExitFailure) << said;
    const std::vector<QJsonObject> lines = test::StationLogLines(command.logPath);
    ASSERT_EQ(lines.size(), 3u) << said;
    EXPECT_EQ(lines[0]["unit"].toString(), "BOX-7");
    EXPECT_EQ(lines[0]["result"].toString(), "ok");
    EXPECT_EQ(lines[1]["unit"].toString(), "BOX-8");
    EXPECT_EQ(lines[1]["result"].toString(), "ok");
    EXPECT_TRUE(lines[2]["unit"].isNull());
    EXPECT_EQ(lines[2]["result"].toString(), "failed");
    EXPECT_EQ(lines[2]["reason"].toString(), "no unit label was scanned for it");
    EXPECT_EQ(bus.Counters(line[2].first).received, 0u) << "nothing was sent to it";
    EXPECT_NE(said.find("A scanned line that is no label was set aside: \"\\x01\""),
              std::string::npos)
        << said;
}

// A firmware file that cannot be read: the station does not start (no unit taken, none logged)
// and says why, rather than failing every unit plugged in for the whole shift.
TEST(StationWatch, AFirmwareFileThatCannotBeReadKeepsTheStationFromStarting) {
    sim::SimBus bus;
    sim::ControllerOptions o;
    o.latencyUs = 0;
    bus.AddController(o);
    sim::SimDeviceLister lister(bus);
    sim::SimDeviceWatcher watcher(bus);
    const test::TempFolder folder;
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = folder.File("missing.rom");
    command.watch = true;
    command.logPath = folder.File("station.jsonl");
    command.settingsPath = "/nonexistent/oviktouch.ini";
    test::MemoryFile out, err;
    UpdaterConsole console;
    console.out = out.file;
    console.err = err.file;
    // Never stopped from outside: the station must end on its own.
    const int status = RunStationWatch(command, bus, lister, watcher, console);
    const std::string said = out.Take() + err.Take();
    EXPECT_EQ(status, kExitFailure) << said;
    EXPECT_NE(said.find(":( Cannot read the firmware file"), std::string::npos) << said;
    EXPECT_NE(said.find("the station takes no unit without its firmware file"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("plugged in"), std::string::npos) << said;
    EXPECT_TRUE(test::StationLogLines(command.logPath).empty());
}

#ifndef _WIN32
// A station whose log cannot take a line (a full disk) takes no more units and ends by itself
// once the running ones are done, saying why: a unit served and not logged must be seen.
TEST(StationWatch, ALogThatCannotBeWrittenStopsTheStation) {
    sim::SimBus bus;
    sim::ControllerOptions o;
    o.latencyUs = 0;
    bus.AddController(o);
    sim::SimDeviceLister lister(bus);
    sim::SimDeviceWatcher watcher(bus);
    UpdaterCommand command;
    command.action = UpdaterAction::Default;
    command.watch = true;
    command.logPath = "/dev/full";
    command.settingsPath = "/nonexistent/oviktouch.ini";
    test::MemoryFile out, err;
    UpdaterConsole console;
    console.out = out.file;
    console.err = err.file;
    console.pollInterval = 1ms;
    // Never stopped from outside: the station must end on its own.
    const int status = RunStationWatch(command, bus, lister, watcher, console);
    const std::string said = out.Take() + err.Take();
    EXPECT_EQ(status, kExitFailure) << said;
    EXPECT_NE(said.find("cannot write the station log /dev/full"), std::string::npos) << said;
    EXPECT_NE(said.find("The station takes no more units: the last one is not in its log"),
              std::string::npos)
        << said;
}
#endif

}  // namespace
}  // namespace irtouch
