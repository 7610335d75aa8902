/*
 * Turns a finished FleetReport into station log lines and hands them to the log. ActionLogLines
 * only builds the lines; OpenActionLog and WriteActionLog pass the log's answer to Said, which
 * prints a failure and makes a bool of it.
 */
#include "updater/app/action_log.h"

#include <QJsonValue>
#include <string>

namespace irtouch {

namespace {

// An empty `why` means success, so nothing is printed and the result is true.
bool Said(const StationLog& log, const std::string& why, std::FILE* err) {
    if (why.empty()) return true;
    std::fprintf(err, "kestrune: cannot write %s\n", log.Described(why).c_str());
    std::fflush(err);
    return false;
}

QJsonValue TextOrNull(const std::string& text) {
    return text.empty() ? QJsonValue() : QJsonValue(ReportText(text));
}

}  // namespace

std::vector<StationLogLine> ActionLogLines(const FleetReport& report) {
    // Built once, ahead of the loop, because FirmwareJson hashes the whole file and the value is
    // the same for every line.
    const QJsonValue firmware = report.firmwarePath.empty()
                                    ? QJsonValue()
                                    : QJsonValue(FirmwareJson(report.firmwarePath, report.firmware));
    std::vector<StationLogLine> lines;
    for (const FleetOutcome& outcome : report.outcomes) {
        // The reference holds only until the next emplace_back, which may move the lines.
        StationLogLine& line = lines.emplace_back(report.run, outcome.controller, outcome.seconds);
        line.Set("port", TextOrNull(outcome.port));
        line.Set("firmware", firmware);
        line.Set("result", QString::fromLatin1(ResultWord(outcome.result)));
        line.Set("state", ReportText(outcome.state));
        line.Set("next", ReportText(outcome.next));
        line.Set("reason", outcome.result == FleetResult::Ok ? QJsonValue()
                                                             : QJsonValue(ReportText(outcome.message)));
    }
    // With no outcomes, FleetResultWord gives "failed", since FleetExitStatus counts an empty list
    // as a failure.
    if (lines.empty()) {
        StationLogLine& line = lines.emplace_back(report.run, AttachedController{}, report.run.seconds);
        line.Set("firmware", firmware);
        line.Set("result", QString::fromLatin1(FleetResultWord(report.outcomes)));
        line.Set("state", QJsonValue());
        line.Set("next", QJsonValue());
        line.Set("reason", TextOrNull(report.reason));
    }
    return lines;
}

bool OpenActionLog(StationLog& log, std::FILE* err) { return Said(log, log.Open(), err); }

bool WriteActionLog(StationLog& log, const FleetReport& report, std::FILE* err) {
    return Said(log, log.Append(ActionLogLines(report)), err);
}

}  // namespace irtouch
