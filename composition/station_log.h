#pragma once
// The station log (--log FILE.jsonl): one line for each unit a run served, added to a file that a
// production line keeps from unit to unit. A line is a compact JSON object that begins with the
// run and the controller as every report names them (run_report.h), so a station reads the log
// and the reports alike; each program adds its outcome. Lines are only ever added: the file is
// never rewritten or cut, and two programs or stations may share it (append_file.h).

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "composition/run_report.h"
#include "link/controller_ports.h"
#include "platform/append_file.h"

namespace irtouch {

// One line: its fields in the order they are written, the run's first, so that a person reading
// the file sees the same fields in the same place on every line.
class StationLogLine {
public:
    // The run's keys ("version" ... "started" as the reports have them, "seconds" how long this
    // unit took), then the controller's identity ("port" ... "serial"); a default controller
    // (a run that found none to serve) has every part null.
    StationLogLine(const RunProvenance& run, const AttachedController& controller, double seconds);

    // Sets `key`: in its place where the line has it, otherwise after the others.
    void Set(const QString& key, const QJsonValue& value);
    // The line as written: compact UTF-8 JSON ending in "\n".
    QByteArray Text() const;

private:
    std::vector<std::pair<QString, QJsonValue>> m_fields;
};

class StationLog {
public:
    // An empty path: no log was asked for, and every call succeeds doing nothing.
    explicit StationLog(std::string path) : m_path(std::move(path)) {}

    bool Wanted() const { return !m_path.empty(); }

    // Opens the file at the start of a run, before any controller is touched, so that a log that
    // cannot be written refuses the run before a unit is served without a record. Empty when it
    // is open, otherwise the reason.
    std::string Open();
    // Adds one line. Empty when it was written whole, otherwise the reason: a unit was served and
    // is not in the log, which the run must not hide.
    std::string Append(const StationLogLine& line);
    // Adds each line in turn, a failed one not stopping the others; empty when all were written,
    // otherwise the first reason.
    std::string Append(const std::vector<StationLogLine>& lines);

    // "the station log FILE: REASON", printable, for the message that says what failed.
    std::string Described(const std::string& why) const;

private:
    std::string m_path;
    AppendFile m_file;
};

}  // namespace irtouch
