/*
 * Builds the parts that reports share: the station and unit labels, the record of one run, and the
 * JSON objects made from them. ReadStationOptions fills the labels, BeginRun moves them into a
 * RunProvenance, EndRun adds the duration, and ReportEnvelope turns the whole into JSON. EndRun
 * has to come before ReportEnvelope, or the report gives 0 seconds.
 */
#include "composition/run_report.h"

#include <QJsonValue>
#include <cmath>
#include <cstdio>

#include "platform/printable_text.h"
#include "platform/system_info.h"

namespace irtouch {

namespace {

}  // namespace

bool IsLabel(const std::string& text) {
    // PrintableText gives back the same text only when nothing in it had to be escaped, so
    // equality is the test. The size counts bytes: 256 allows 128 characters of two bytes each.
    return !text.empty() && text.size() <= 256 && PrintableText(text) == text;
}

// Has to run before the command line is parsed, since the parser refuses options it was not told
// of. The names must match those that ReadStationOptions looks up.
void AddStationOptions(ProgramCommandLine& commandLine) {
    commandLine.Add(
        QCommandLineOption(QStringLiteral("station"), QString(), QStringLiteral("NAME")));
    commandLine.Add(QCommandLineOption(QStringLiteral("unit"), QString(), QStringLiteral("LABEL")));
}

bool ReadStationOptions(const ProgramCommandLine& commandLine, StationLabels& labels,
                        std::string& error) {
    // The host name stands unless --station is given; only a given name goes through IsLabel.
    labels.station = HostName();
    if (commandLine.IsSet(QStringLiteral("station"))) {
        labels.station = commandLine.Value(QStringLiteral("station"));
        if (!IsLabel(labels.station)) {
            error = "--station needs a name of 1 to 256 bytes of printable UTF-8 text, not " + QuotedForMessage(labels.station);
            return false;
        }
    }
    // Asking whether the option is set, not whether its value is empty, keeps "--unit=" apart from
    // no unit: the first is refused, the second leaves the label unset.
    if (commandLine.IsSet(QStringLiteral("unit"))) {
        labels.unit = commandLine.Value(QStringLiteral("unit"));
        if (!IsLabel(*labels.unit)) {
            error = "--unit needs a label of 1 to 256 bytes of printable UTF-8 text, not " + QuotedForMessage(*labels.unit);
            return false;
        }
    }
    return true;
}

RunProvenance BeginRun(std::string tool, std::string toolVersion, std::string command,
                       StationLabels labels) {
    RunProvenance run;
    run.tool = std::move(tool);
    run.toolVersion = std::move(toolVersion);
    run.command = std::move(command);
    run.labels = std::move(labels);
    run.started = std::chrono::system_clock::now();
    return run;
}

// The caller takes steadyStart itself when the run begins, as the record holds only wall-clock
// time. Setting the system clock during a run does not change this duration.
void EndRun(RunProvenance& run, std::chrono::steady_clock::time_point steadyStart) {
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - steadyStart).count();
}

std::string IsoUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day below is not negative even before 1970:
    // one millisecond before the epoch gives 1969-12-31 and 23:59:59.999.
    const auto millis = floor<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    const hh_mm_ss clock{millis - day};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

std::string HexId(uint16_t id) {
    // Four digits and the terminator fit; an id of 0x1AA is padded to "01AA".
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
    return text;
}

QString ReportText(const std::string& text) { return QString::fromStdString(PrintableText(text)); }

QJsonObject ReportEnvelope(const RunProvenance& run) {
    // A unit that was not given is written as null, so the key is there in every envelope. Seconds
    // are rounded to the millisecond: 1.23456 becomes 1234.56, then 1235, then 1.235.
    return QJsonObject{
        {"version", kReportFormatVersion},
        {"tool", ReportText(run.tool)},
        {"toolVersion", ReportText(run.toolVersion)},
        {"command", ReportText(run.command)},
        {"station", ReportText(run.labels.station)},
        {"unit", run.labels.unit ? QJsonValue(ReportText(*run.labels.unit)) : QJsonValue()},
        {"started", QString::fromStdString(IsoUtc(run.started))},
        {"seconds", std::round(run.seconds * 1000.0) / 1000.0},
    };
}

QJsonObject ControllerIdentityObject(const AttachedController& controller) {
    // Ids count as unknown only when both are 0. If just one is 0, both are shown, that one as
    // "0000".
    const bool ids = controller.attributes.vendorId != 0 || controller.attributes.productId != 0;
    // An empty text becomes null, so a serial number that is present but empty reads the same as
    // none.
    const auto text = [](const std::string& value) {
        return value.empty() ? QJsonValue() : QJsonValue(ReportText(value));
    };
    return QJsonObject{
        {"port", text(controller.port)},
        {"vendorId", ids ? QJsonValue(QString::fromStdString(HexId(controller.attributes.vendorId)))
                         : QJsonValue()},
        {"productId", ids ? QJsonValue(QString::fromStdString(HexId(controller.attributes.productId)))
                          : QJsonValue()},
        {"instance", text(controller.instanceId)},
        {"serial", controller.serial ? text(*controller.serial) : QJsonValue()},
    };
}

}  // namespace irtouch
