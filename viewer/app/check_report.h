#pragma once
// What the end-of-line check reports: a table of the failing channels with one verdict line for
// people, and JSON and JUnit XML for test stations. Each writer only formats; the files are
// written by the caller.

#include <QByteArray>
#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "viewer/display/channel_check.h"

namespace irtouch {

// The check of one controller, named as a test station's report should name it: its result,
// or the reason it gave none.
struct ControllerCheck {
    std::string name;
    std::optional<CheckResult> result;
    std::string reason;  // when there is no result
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

// A check that gave no verdict: {"verdict": "none", "reason": ..., "frames": N}, N the frames
// that were to be judged.
QJsonObject NoVerdictJsonObject(const std::string& reason, uint64_t frames);
QByteArray NoVerdictJson(const std::string& reason, uint64_t frames);

// JUnit XML: a testsuite per controller, a testcase per channel group that has channels, and the
// failing channels of a group in its failure. A controller that gave no verdict is a testsuite
// with one testcase in error, whose message is the reason, so that it is counted and not lost.
QByteArray CheckJUnit(const std::vector<ControllerCheck>& checks);

}  // namespace irtouch
