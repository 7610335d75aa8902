// orvanta --watch --check: a line of screens on the simulated bus, plugged in and pulled out by
// the test as an operator would (tests/support/line_operator.h), four ports at once.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_device_watcher.h"
#include "tests/support/line_operator.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "viewer/app/headless_check.h"

namespace irtouch {
namespace {

// Twenty screens at four ports, two of them with a dead channel: each is checked once, and its
// line in the log names it (by serial), with its verdict and, for a failing one, its dead channel.
TEST(CheckStation, ALineOfScreensIsCheckedOnceEachAndLogged) {
    constexpr int kUnits = 20;
    constexpr int kPorts = 4;
    const std::map<int, int> dead = {{6, 7}, {13, 300}};  // unit -> its dead channel
    sim::SimBus bus;
    std::vector<std::pair<std::size_t, std::string>> line;
    for (int k = 0; k < kUnits; ++k) {
        sim::ControllerOptions o;
        o.latencyUs = 0;
        o.port = "1-" + std::to_string(k % kPorts + 1);
        o.serial = "S" + std::to_string(k);
        if (dead.count(k) != 0) o.signal.damage = {{uint32_t(dead.at(k)), 0, 1}};
        line.emplace_back(bus.AddController(o, /*attached=*/k < kPorts), o.port);
    }
    sim::SimDeviceLister lister(bus);
    sim::SimDeviceWatcher watcher(bus);
    const test::TempFolder folder;
    CheckRunOptions options;
    options.capture.frames = 30;
    options.logPath = folder.File("screens.jsonl");
    options.labels.station = "eol 2";
    const test::LineOperator operatorAtTheLine(bus, options.logPath, line);
    options.capture.stopSignal = [&] { return operatorAtTheLine.StopSignal(); };
    // No frame goes missing on the simulated bus: the give-up never comes.
    options.capture.clock = {[] { return std::chrono::steady_clock::time_point{}; },
                             [](CaptureWake&) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }};
    test::MemoryFile out;
    options.capture.errors = out.file;
    const int status = RunCheckStation(bus, lister, watcher, options, out.file);
    const std::string said = out.Take();

    EXPECT_EQ(status, kCheckFailed) << said;
    const std::vector<QJsonObject> lines = test::StationLogLines(options.logPath);
    ASSERT_EQ(lines.size(), std::size_t(kUnits)) << said;
    std::set<std::string> serials;
    for (const QJsonObject& entry : lines) {
        const std::string serial = entry["serial"].toString().toStdString();
        ASSERT_TRUE(serials.insert(serial).second) << "checked twice: " << serial << "\n" << said;
        const int k = std::stoi(serial.substr(1));
        SCOPED_TRACE(serial);
        EXPECT_EQ(entry["port"].toString().toStdString(), "1-" + std::to_string(k % kPorts + 1));
        EXPECT_EQ(entry["station"].toString(), "eol 2");
        const QJsonArray failing = entry["failingChannels"].toArray();
        if (dead.count(k) != 0) {
            EXPECT_EQ(entry["verdict"].toString(), "fail");
            ASSERT_EQ(failing.size(), 1);
            EXPECT_EQ(failing[0].toObject()["group"].toString(), "A");  // 400 channels in A
            EXPECT_EQ(failing[0].toObject()["index"].toInt(), dead.at(k));
        } else {
            EXPECT_EQ(entry["verdict"].toString(), "pass");
            EXPECT_TRUE(failing.isEmpty());
        }
    }
    EXPECT_NE(said.find("Checked 20 units: 18 passed, 2 failed, 0 without a verdict"),
              std::string::npos)
        << said;
}

}  // namespace
}  // namespace irtouch
