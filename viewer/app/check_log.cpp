/*
 * Makes the station log's lines from a check, one per controller, and formats only: nothing is
 * written to a file here. Each branch sets the same three keys, using null where a value does not
 * apply.
 */
#include <QJsonValue>

#include "viewer/app/check_report.h"

namespace irtouch {

std::vector<StationLogLine> CheckLogLines(const CheckReport& report) {
    std::vector<StationLogLine> lines;
    for (const ControllerCheck& check : report.controllers) {
        // The reference is used only within this turn of the loop, because the next emplace_back
        // may move the lines.
        StationLogLine& line = lines.emplace_back(report.run, check.controller, check.seconds);
        if (check.result) {
            line.Set("verdict", check.result->Passed() ? "pass" : "fail");
            line.Set("reason", QJsonValue());
            line.Set("failingChannels", FailedChannelsJson(*check.result));
        } else {
            line.Set("verdict", "none");
            line.Set("reason", ReportText(check.reason.empty() ? "no verdict" : check.reason));
            line.Set("failingChannels", QJsonValue());
        }
    }
    if (lines.empty()) {
        // A default controller stands in, and the time is the run's.
        StationLogLine& line = lines.emplace_back(report.run, AttachedController{}, report.run.seconds);
        line.Set("verdict", "none");
        line.Set("reason", ReportText(report.reason.empty() ? "no controller was checked"
                                                            : report.reason));
        line.Set("failingChannels", QJsonValue());
    }
    return lines;
}

}  // namespace irtouch
