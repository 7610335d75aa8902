/*
 * Turns how an action ended into words, an exit status and JSON. OutcomeOf makes a FleetOutcome
 * from one controller's ActionResult, FleetExitStatus weighs all outcomes into one status, and
 * FleetResultWord names that status. FleetJson puts these together with FirmwareJson's account of
 * the file, so the report's "result" follows the same ranking as the exit status.
 */
#include "updater/app/action_report.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <cstdio>
#include <utility>

namespace irtouch {

// There is no default label, so a compiler that checks switches over enums can point out an action
// added without a word.
const char* ActionWord(UpdaterAction action) {
    switch (action) {
        case UpdaterAction::Connect: return "connect";
        case UpdaterAction::Download: return "download";
        case UpdaterAction::Erase: return "erase";
        case UpdaterAction::Default: return "default";
        case UpdaterAction::List: return "list";
        case UpdaterAction::Status: return "status";
        case UpdaterAction::Info: return "info";
        case UpdaterAction::None: break;
    }
    return "none";
}

const char* ResultWord(FleetResult result) {
    switch (result) {
        case FleetResult::Ok: return "ok";
        case FleetResult::NoReturn: return "no-return";
        case FleetResult::Failed: break;
    }
    return "failed";
}

// Taken by value so that the cause and the next step can be moved out of it.
FleetOutcome OutcomeOf(ActionResult result) {
    FleetOutcome outcome;
    outcome.status = result.status;
    // Any status but these two counts as Failed, a stop by a signal too; its number stays in
    // `status`, where FleetExitStatus looks for it.
    outcome.result = result.status == kExitSuccess    ? FleetResult::Ok
                     : result.status == kExitNoReturn ? FleetResult::NoReturn
                                                      : FleetResult::Failed;
    outcome.message = std::move(result.cause);
    outcome.state = StateWord(result.state);
    outcome.next = std::move(result.next);
    return outcome;
}

int FleetExitStatus(const std::vector<FleetOutcome>& outcomes) {
    // No controller served is a failure, not a success with nothing to do.
    bool failed = outcomes.empty();
    bool noReturn = false;
    for (const FleetOutcome& outcome : outcomes) {
        // A signal outranks a failure, whatever the order: statuses 1, 130, 0 give 130. With
        // several such stops the first in the list counts.
        if (outcome.status > kExitSignalBase) return outcome.status;
        failed = failed || outcome.result == FleetResult::Failed;
        noReturn = noReturn || outcome.result == FleetResult::NoReturn;
    }
    if (failed) return kExitFailure;
    return noReturn ? kExitNoReturn : kExitSuccess;
}

const char* StateWord(const std::optional<DeviceKind>& state) {
    // The state is unset when the action never counted controllers, as with --info.
    if (!state) return "unknown";
    if (IsNormalMode(*state)) return "normal";
    switch (*state) {
        case DeviceKind::DownloadDevice: return "download";
        case DeviceKind::NoDevice: return "absent";
        case DeviceKind::TooManyDevices: return "several";
        default: break;
    }
    return "unknown";
}

const char* FleetResultWord(const std::vector<FleetOutcome>& outcomes) {
    // A signal status such as 130 is neither of the two tested below, so the run is called
    // "failed".
    const int status = FleetExitStatus(outcomes);
    if (status == kExitSuccess) return "ok";
    return status == kExitNoReturn ? "no-return" : "failed";
}

QJsonObject FirmwareJson(const std::string& path, const std::optional<ReadFirmware>& read) {
    // The path is still reported and the other keys stay, as null, so a reader finds the same four
    // keys either way.
    if (!read)
        return QJsonObject{{"file", ReportText(path)},
                           {"bytes", QJsonValue()},
                           {"sha256", QJsonValue()},
                           {"header", QJsonValue()}};
    const ReadFirmware& file = *read;
    // Size and hash come from the bytes held in memory, not from reading the file again, so they
    // describe what was loaded even if the file has changed since.
    QJsonObject object{
        {"file", ReportText(path)},
        {"bytes", static_cast<qint64>(file.bytes.size())},
        {"sha256", QString::fromLatin1(
                       QCryptographicHash::hash(
                           QByteArrayView(file.bytes.data(),
                                          static_cast<qsizetype>(file.bytes.size())),
                           QCryptographicHash::Sha256)
                           .toHex())},
    };
    if (file.header) {
        // Version 0x12 becomes "0x0012": zeros pad it to four digits. Even eight digits would take
        // 11 bytes with the prefix and the final null.
        char version[16];
        std::snprintf(version, sizeof version, "0x%04x",
                      static_cast<unsigned>(file.header->firmwareVersion));
        object[QStringLiteral("header")] = QJsonObject{
            {"vendorId", QString::fromStdString(HexId(file.header->usbVid))},
            {"productId", QString::fromStdString(HexId(file.header->usbPid))},
            {"version", QString::fromLatin1(version)},
        };
    } else {
        // A null header beside a real byte count means the file was read but has no header; when
        // it could not be read, "bytes" is null too.
        object[QStringLiteral("header")] = QJsonValue();
    }
    return object;
}

QJsonObject FleetJson(const FleetReport& report) {
    QJsonObject object = ReportEnvelope(report.run);
    object[QStringLiteral("result")] = QString::fromLatin1(FleetResultWord(report.outcomes));
    object[QStringLiteral("reason")] =
        report.reason.empty() ? QJsonValue() : QJsonValue(ReportText(report.reason));
    object[QStringLiteral("firmware")] =
        report.firmwarePath.empty() ? QJsonValue()
                                    : QJsonValue(FirmwareJson(report.firmwarePath, report.firmware));
    QJsonArray controllers;
    for (const FleetOutcome& outcome : report.outcomes) {
        QJsonObject entry = ControllerIdentityObject(outcome.controller);
        entry[QStringLiteral("port")] = ReportText(outcome.port);
        entry[QStringLiteral("result")] = QString::fromLatin1(ResultWord(outcome.result));
        // Written for a success as well, unlike "reason" in the station log, which is null for
        // "ok".
        entry[QStringLiteral("message")] = ReportText(outcome.message);
        entry[QStringLiteral("state")] = ReportText(outcome.state);
        entry[QStringLiteral("next")] = ReportText(outcome.next);
        // Rounded to whole milliseconds: 12.34567 becomes 12345.67, then 12346, then 12.346.
        entry[QStringLiteral("seconds")] = std::round(outcome.seconds * 1000.0) / 1000.0;
        controllers.append(entry);
    }
    object[QStringLiteral("controllers")] = controllers;
    return object;
}

}  // namespace irtouch
