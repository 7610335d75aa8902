#include "link/unit_tracker.h"

#include <gtest/gtest.h>

#include <map>

namespace irtouch {
namespace {

using Ports = std::vector<std::string>;
using Present = std::map<std::string, std::string>;  // port -> which plugging-in
using State = UnitTracker::PortState;

const std::string kNormal = "\\\\?\\HID#Vid_1aad&Pid_000f#";
const std::string kDownload = "\\\\?\\HID#Vid_df51&Pid_df51#";

// A line of units at two ports: each new controller is served once; the unit being served may
// leave and come back (its mode switch) without starting another; a served unit waits to be
// pulled out, and the next controller at its port is the next unit.
TEST(UnitTracker, EachUnitIsServedOnceAndTheNextOneAfterItIsPulledOut) {
    UnitTracker line;
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), (Ports{"1-2", "1-10"}))
        << "in port order";
    EXPECT_EQ(line.Serving(), 2u);

    // 1-2 switches modes: it leaves and comes back while it is served.
    line.Removed("1-2", kNormal + "USB\\VID_1AAD&PID_000F\\1-2");
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}}), Ports{});
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{});
    EXPECT_EQ(line.StateOf("1-2"), State::Serving);

    // Served, back in normal mode, it stays until pulled out; looking again starts nothing, and
    // the removal of its download mode, told late, is its own switch.
    line.Finished("1-2", UnitTracker::Final{kNormal, "p2"});
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{});
    line.Removed("1-2", kDownload + "USB\\VID_DF51&PID_DF51\\1-2");
    EXPECT_EQ(line.StateOf("1-2"), State::Served);
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{});
    line.Removed("1-2", kNormal + "USB\\VID_1AAD&PID_000F\\1-2");
    EXPECT_EQ(line.StateOf("1-2"), State::Free);
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{"1-2"})
        << "the next unit, even plugged in at once";

    // A unit pulled out in the middle of its service frees its port when the service ends.
    line.Finished("1-10", std::nullopt);
    EXPECT_EQ(line.StateOf("1-10"), State::Free);
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{"1-10"});

    // A removal that was not seen: a look that finds the served port empty frees it.
    line.Finished("1-10", UnitTracker::Final{kDownload, "p1"});
    EXPECT_EQ(line.Look(Present{{"1-2", "p2"}}), Ports{});
    EXPECT_EQ(line.StateOf("1-10"), State::Free);
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{"1-10"});
    EXPECT_EQ(line.Serving(), 2u);

    // Replaced between two looks with no removal told: another plugging-in at a served port is
    // the next unit; the same one, looked at again, is not.
    line.Finished("1-2", UnitTracker::Final{kNormal, "p2"});
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p2"}}), Ports{});
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p3"}}), Ports{"1-2"});
    // Where the system cannot tell one plugging-in from the next, only a removal frees it.
    line.Finished("1-2", UnitTracker::Final{kNormal, ""});
    EXPECT_EQ(line.Look(Present{{"1-10", "p1"}, {"1-2", "p4"}}), Ports{});
}

}  // namespace
}  // namespace irtouch
