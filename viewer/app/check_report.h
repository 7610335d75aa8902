#pragma once
// What the end-of-line check reports: a table of the failing channels with one verdict line for
// people, and JSON and JUnit XML for test stations. Each writer only formats; the files are
// written by the caller.

#include <QByteArray>
#include <QJsonObject>
#include <string>
#include <vector>

#include "viewer/display/channel_check.h"

namespace irtouch {

// The check of one controller, named as a test station's report should name it.
struct ControllerCheck {
    std::string name;
    CheckResult result;
};

// "A", "B".
const char* GroupName(ChannelGroup group);

// The line that says how the check judged, the table of the failing channels (none without
// one) and the verdict line: "PASS: ..." or "FAIL: ...". Lines end in '\n'.
std::string CheckTable(const CheckResult& result);

// The verdict line alone, without its line end.
std::string CheckVerdictLine(const CheckResult& result);

// {"verdict": "pass" | "fail", "frames": N, "failed": [{"index", "group", "position",
// "failures", "reference", "lowest"}, ...]}, with the rule, floor and tolerance beside them.
QByteArray CheckJson(const CheckResult& result);
// The same as an object, for a report that holds several controllers' checks.
QJsonObject CheckJsonObject(const CheckResult& result);

// JUnit XML: a testsuite per controller, a testcase per channel group that has channels, and the
// failing channels of a group in its failure.
QByteArray CheckJUnit(const std::vector<ControllerCheck>& checks);

}  // namespace irtouch
