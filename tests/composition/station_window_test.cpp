// The station's window, headless: what it shows of the units as the station tells of them, and
// how each result is coloured; and the board under it.

#include "composition/station_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <thread>

namespace irtouch {
namespace {

// The board keeps a row per port in port order, a unit's result until the next unit arrives at
// its port, and the shift's counts.
TEST(StationBoard, KeepsEachPortsLastResultUntilItsNextUnit) {
    StationBoard board;
    board.Began("1-10", 1, "SN-1");
    board.Began("1-2", 2, "SN-2");
    board.Progress("1-2", 5, 57);
    ASSERT_EQ(board.Rows().size(), 2u);
    EXPECT_EQ(board.Rows()[0].port, "1-2");
    EXPECT_EQ(board.Rows()[0].done, 5);
    board.Ended("1-2", UnitResult::Fail, ":( The data packet error!!!");
    board.Ended("1-10", UnitResult::Pass, "");
    EXPECT_EQ(board.Rows()[0].result, UnitResult::Fail);
    EXPECT_EQ(board.Rows()[0].total, 0) << "no transfer once it has ended";
    board.Said("1-2", "a line after the end");
    EXPECT_EQ(board.Rows()[0].result, UnitResult::Fail) << "kept until the next unit";
    board.Began("1-2", 3, "SN-3");
    EXPECT_FALSE(board.Rows()[0].result.has_value());
    EXPECT_EQ(board.Rows()[0].who, "SN-3");
    board.Ended("1-2", UnitResult::Error, "did not come back");
    EXPECT_EQ(board.Served(), 3u);
    EXPECT_EQ(board.Passed(), 1u);
    EXPECT_EQ(board.Failed(), 2u);
}

// Told from other threads, as workers tell it, the window shows each unit and its result large
// and coloured, the counts above them, and the station log in its title.
TEST(StationWindow, ShowsEachPortsUnitAndItsResultColoured) {
    StationWindow window("kestrune", "/var/log/line-2.jsonl");
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "kestrune station \u2014 log /var/log/line-2.jsonl");
    std::thread worker([&] {
        window.Began("1-1", 1, "SN-1");
        window.Began("1-2", 2, "SN-2");
        window.Progress("1-1", 10, 57);
        window.Ended("1-2", UnitResult::Fail, ":( The data packet error!!!");
        window.Ended("1-1", UnitResult::Pass, "");
        window.Began("1-3", 3, "USB\\VID_1AAD&PID_000F\\1-3");
        window.Ended("1-3", UnitResult::Error, "no return");
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Board().Served() == 3; }, 10000));
    const struct {
        const char* port;
        const char* text;
        const char* colour;
    } expected[] = {{"1-1", "PASS", "#2e7d32"}, {"1-2", "FAIL", "#c62828"}, {"1-3", "ERROR", "#ef6c00"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.port);
        QLabel* result = window.ResultLabel(e.port);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->text().toStdString(), e.text);
        EXPECT_TRUE(result->styleSheet().contains(e.colour)) << result->styleSheet().toStdString();
    }
    EXPECT_EQ(window.UnitLabel("1-2")->text().toStdString(), "unit 2\nSN-2");
    EXPECT_EQ(window.CountsLabel()->text().toStdString(), "Units served: 3    passed: 1    failed: 2");
    // The next unit at a port clears its last result while it is served.
    window.Began("1-2", 4, "SN-4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ResultLabel("1-2")->text() == "\u2026"; }, 10000));
    window.close();
    EXPECT_TRUE(window.Closed());
}

}  // namespace
}  // namespace irtouch
