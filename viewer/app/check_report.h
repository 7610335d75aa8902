#pragma once
// What the end-of-line check reports: a table of the failing channels with one verdict line for
// people, JSON and JUnit XML for test stations, and the station log's lines. Each writer only
// formats; the files are written by the caller.

#include <QByteArray>
#include <QJsonArray>
#include <optional>
#include <string>
#include <vector>

#include "composition/run_report.h"
#include "composition/station_log.h"
#include "link/controller_ports.h"
#include "viewer/display/channel_check.h"

namespace irtouch {

// The check of one controller, named as a test station's report should name it: which
// controller it is, its result or the reason it gave none, and how long it took.
struct ControllerCheck {
    AttachedController controller;  // port, ids, instance ID, serial; parts empty when unknown
    std::optional<CheckResult> result;
    std::string reason;  // when there is no result
    double seconds = 0;
};

// A check run as its reports hold it: the run, the frames that were to be judged, each
// controller's check, and the reason when there is none to name (no controller was found, the
// command line was refused).
struct CheckReport {
    RunProvenance run;
    uint64_t frames = 0;
    std::vector<ControllerCheck> controllers;
    std::string reason;
};

// "pass" when every controller passed, "fail" when one failed (whatever the others), "none" when
// none failed and one gave no verdict or there is none.
const char* ReportVerdict(const CheckReport& report);

// "A", "B".
const char* GroupName(ChannelGroup group);

// The line that says how the check judged, the table of the failing channels (none without
// one) and the verdict line: "PASS: ..." or "FAIL: ...". Lines end in '\n'.
std::string CheckTable(const CheckResult& result);

// The verdict line alone, without its line end.
std::string CheckVerdictLine(const CheckResult& result);

// The report as JSON: the run's envelope with "verdict", "reason", "frames" and
// "controllers", each controller its identity with "verdict", "reason", "seconds" and, when it
// was judged, "channels", "rule", "floor", "tolerance" and "failed".
QByteArray CheckJson(const CheckReport& report);

// The failing channels of a result in frame order, as the JSON report's "failed" names them:
// each its index, group, position, failures, reference and lowest value.
QJsonArray FailedChannelsJson(const CheckResult& result);

// The station log's lines of a check (--log FILE): one per controller, in the report's order,
// or one for the run, naming no controller, when there is none. After the run and the
// controller: "verdict", "reason" (with "none" only) and "failingChannels" (the failing
// channels as above; empty for a pass, null without a verdict).
std::vector<StationLogLine> CheckLogLines(const CheckReport& report);

// JUnit XML: a testsuite per controller, a testcase per channel group that has channels, and the
// failing channels of a group in its failure. A controller that gave no verdict is a testsuite
// with one testcase in error, whose message is the reason, so that it is counted and not lost;
// so is a run with no controller to name. The run and the controller's identity are properties.
QByteArray CheckJUnit(const CheckReport& report);

}  // namespace irtouch
