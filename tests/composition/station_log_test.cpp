// The station log: the line's fields and their order, writers that share one file without
// losing or mixing a line, and a log that cannot be opened.

#include "composition/station_log.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

RunProvenance SomeRun() {
    RunProvenance run;
    run.tool = "kestrune";
    run.toolVersion = "1.2.3";
    run.command = "download";
    run.labels = {"line-2", std::string("SN 7")};
    run.started = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} +
                  std::chrono::hours(9) + std::chrono::milliseconds(14127);
    run.seconds = 99;  // the run's; a line carries its unit's
    return run;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StationLogLine, TheRunAndTheControllerComeFirstInTheReportsOrderThenTheOutcome) {
    AttachedController controller;
    controller.port = "1-2";
    controller.instanceId = "USB\\VID_1AAD&PID_000F\\1-2";
    controller.attributes.vendorId = 0x1AAD;
    controller.attributes.productId = 0x000F;
    StationLogLine line(SomeRun(), controller, 2.1234);
    line.Set("result", "ok");
    line.Set("reason", QJsonValue());
    line.Set("port", "1-2\x1b");  // a key it has keeps its place
    EXPECT_EQ(line.Text().toStdString(),
              "{\"version\":1,\"tool\":\"kestrune\",\"toolVersion\":\"1.2.3\","
              "\"command\":\"download\",\"station\":\"line-2\",\"unit\":\"SN 7\","
              "\"started\":\"2026-12-18T09:00:14.127Z\",\"seconds\":2.123,\"port\":\"1-2\\u001b\","
              "\"vendorId\":\"1AAD\",\"productId\":\"000F\","
              "\"instance\":\"USB\\\\VID_1AAD&PID_000F\\\\1-2\",\"serial\":null,"
              "\"result\":\"ok\",\"reason\":null}\n");

    // A run that found no controller to serve names none.
    const QJsonObject none =
        QJsonDocument::fromJson(StationLogLine(SomeRun(), {}, 0).Text()).object();
    for (const char* key : {"port", "vendorId", "productId", "instance", "serial"}) {
        ASSERT_TRUE(none.contains(key)) << key;
        EXPECT_TRUE(none[key].isNull()) << key;
    }
}

// Each writer has a descriptor of its own, as two programs or two stations have: every line of
// both is in the file, whole and in its writer's order, after what the file held before.
TEST(StationLog, TwoWritersOnOneFileLoseAndMixNoLine) {
    const test::TempFolder folder;
    const std::string path = folder.File("station.jsonl");
    std::ofstream(path, std::ios::binary) << "{\"earlier\":true}\n";
    constexpr int kLines = 500;
    // Long lines, so that a write that was not one whole append would show.
    const QString padding(3000, QLatin1Char('x'));
    std::string failures[2];
    const auto writer = [&](int id) {
        StationLog log(path);
        failures[id] = log.Open();
        for (int i = 0; i < kLines && failures[id].empty(); ++i) {
            StationLogLine line(SomeRun(), {}, 0);
            line.Set("writer", id);
            line.Set("n", i);
            line.Set("padding", padding);
            failures[id] = log.Append(line);
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u * kLines + 1);
    EXPECT_EQ(lines.front(), "{\"earlier\":true}");
    int next[2] = {0, 0};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        QJsonParseError error{};
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i]), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "line " << i + 1;
        const int id = line["writer"].toInt(-1);
        ASSERT_TRUE(id == 0 || id == 1) << "line " << i + 1;
        EXPECT_EQ(line["n"].toInt(-1), next[id]++) << "line " << i + 1;
        EXPECT_EQ(line["padding"].toString(), padding) << "line " << i + 1;
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

TEST(StationLog, ALogThatCannotBeOpenedSaysWhyAndIsLeftAlone) {
    const test::TempFolder folder;
    for (const std::string& path : {folder.File("no-folder/station.jsonl"), folder.Path()}) {
        StationLog log(path);
        const std::string why = log.Open();
        EXPECT_NE(why, "") << path;
        EXPECT_NE(log.Append(StationLogLine(SomeRun(), {}, 0)), "") << path;
        EXPECT_EQ(log.Described(why), "the station log " + path + ": " + why);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("no-folder")));

    // None asked for: nothing to open, nothing written.
    StationLog none("");
    EXPECT_EQ(none.Open(), "");
    EXPECT_EQ(none.Append(StationLogLine(SomeRun(), {}, 0)), "");
}

TEST(StationLog, ARunsLinesFollowThoseOfEarlierRuns) {
    const test::TempFolder folder;
    const std::string path = folder.File("station.jsonl");
    for (int run = 0; run < 2; ++run) {
        StationLog log(path);
        ASSERT_EQ(log.Open(), "");
        StationLogLine line(SomeRun(), {}, 0);
        line.Set("run", run);
        std::vector<StationLogLine> lines(2, line);
        EXPECT_EQ(log.Append(lines), "");
    }
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 4u) << Contents(path);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("\"run\":" + std::to_string(i / 2) + "}"), std::string::npos)
            << lines[i];
}

}  // namespace
}  // namespace irtouch
