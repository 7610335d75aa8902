/*
 * Turns a finished check into the JSON report and decides the verdict of the whole run. CheckJson
 * starts from the run's envelope, adds the overall verdict and reason, then appends one object per
 * controller in the report's order. The list of failing channels is built by a function of its
 * own, which the station log also calls.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "viewer/app/check_report.h"

namespace irtouch {

namespace {

QJsonObject ControllerCheckObject(const ControllerCheck& check) {
    QJsonObject object = ControllerIdentityObject(check.controller);
    // Rounded to whole milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
    object[QStringLiteral("seconds")] = std::round(check.seconds * 1000.0) / 1000.0;
    // Without a result the object ends after the reason, so readers must not expect "frames",
    // "rule" or "failed" beside the verdict "none".
    if (!check.result) {
        object[QStringLiteral("verdict")] = QStringLiteral("none");
        object[QStringLiteral("reason")] = ReportText(check.reason);
        return object;
    }
    const CheckResult& result = *check.result;
    object[QStringLiteral("verdict")] = result.Passed() ? "pass" : "fail";
    object[QStringLiteral("reason")] = QJsonValue();
    // QJsonValue has no constructor for unsigned 64-bit integers, hence the casts to qint64.
    object[QStringLiteral("frames")] = static_cast<qint64>(result.frames);
    object[QStringLiteral("channels")] = static_cast<qint64>(result.Channels());
    object[QStringLiteral("rule")] = QString::fromStdString(result.rule);
    object[QStringLiteral("floor")] = result.floor;
    object[QStringLiteral("tolerance")] = static_cast<qint64>(result.tolerancePercent);
    object[QStringLiteral("failed")] = FailedChannelsJson(result);
    return object;
}

// The reason the whole run gave no verdict: its own when it had no controller to name,
// otherwise the first unjudged controller's.
std::string ReportReason(const CheckReport& report) {
    if (!report.reason.empty()) return report.reason;
    for (const ControllerCheck& check : report.controllers)
        if (!check.result) return check.reason.empty() ? "no verdict" : check.reason;
    // With controllers in the list, this is reached only when each has a result.
    return report.controllers.empty() ? "no controller was checked" : "";
}

}  // namespace

QJsonArray FailedChannelsJson(const CheckResult& result) {
    QJsonArray failed;
    for (const ChannelFinding& f : result.failed) {
        failed.append(QJsonObject{
            {"index", static_cast<qint64>(f.index)},
            {"group", GroupName(f.group)},
            {"position", static_cast<qint64>(f.position)},
            {"failures", static_cast<qint64>(f.failures)},
            {"reference", f.reference},
            {"lowest", f.lowest},
        });
    }
    return failed;
}

const char* ReportVerdict(const CheckReport& report) {
    // An unjudged controller is only remembered, since a later one may still fail: none then fail
    // gives "fail", pass then none gives "none". An empty list starts out as unjudged.
    bool unjudged = report.controllers.empty();
    for (const ControllerCheck& check : report.controllers) {
        if (check.result && !check.result->Passed()) return "fail";
        unjudged = unjudged || !check.result;
    }
    return unjudged ? "none" : "pass";
}

QByteArray CheckJson(const CheckReport& report) {
    QJsonObject object = ReportEnvelope(report.run);
    const std::string verdict = ReportVerdict(report);
    object[QStringLiteral("verdict")] = QString::fromStdString(verdict);
    // Only "none" carries a reason; for "pass" and "fail" the key is still written, as null.
    const std::string reason = verdict == "none" ? ReportReason(report) : std::string();
    object[QStringLiteral("reason")] = reason.empty() ? QJsonValue() : QJsonValue(ReportText(reason));
    object[QStringLiteral("frames")] = static_cast<qint64>(report.frames);
    QJsonArray controllers;
    for (const ControllerCheck& check : report.controllers)
        controllers.append(ControllerCheckObject(check));
    object[QStringLiteral("controllers")] = controllers;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

}  // namespace irtouch
