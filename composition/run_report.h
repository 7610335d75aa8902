#pragma once
// What every machine-readable report of both programs holds beside its results: which run it is
// (the tool and its version, the station, the unit label, when it started and how long it took)
// and, for each controller, which controller it is (port, ids, instance ID, serial number). The
// format is one contract for both programs, with a version that a script can test.

#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "composition/program_command_line.h"
#include "link/controller_ports.h"
#include "platform/system_info.h"

namespace irtouch {

// Raised when a key changes its meaning or goes away; keys may be added within a version.
inline constexpr int kReportFormatVersion = 1;

// Who is running the tool and on what: --station NAME (default: the host name) and
// --unit LABEL (what an operator scans or types; none when not given).
struct StationLabels {
    std::string station;
    std::optional<std::string> unit;
};

// Printable UTF-8 text of 1 to 256 bytes: a label is written into reports and onto terminals as
// it stands.
bool IsLabel(const std::string& text);

void AddStationOptions(ProgramCommandLine& commandLine);
// False with `error` set when a label is empty or holds a control character.
bool ReadStationOptions(const ProgramCommandLine& commandLine, StationLabels& labels,
                        std::string& error);
inline constexpr const char* kStationUsage =
    "  --station NAME        the test station, named in every report (default: the host name)\n"
    "  --unit LABEL          the unit's label (as scanned or typed), named in every report\n";

// The run a report is of. `started` is the wall clock's time at the start; `seconds` the time it
// took, measured on a steady clock.
struct RunProvenance {
    std::string tool;     // "orvanta", "kestrune"
    std::string toolVersion;
    std::string command;  // "check", "list", "connect", "download", "erase", "default"
    StationLabels labels;
    std::chrono::system_clock::time_point started;
    double seconds = 0;
};

// A run's provenance begun now, for `command`.
RunProvenance BeginRun(std::string tool, std::string toolVersion, std::string command,
                       StationLabels labels);
// Sets `seconds` from a steady-clock start.
void EndRun(RunProvenance& run, std::chrono::steady_clock::time_point steadyStart);

// ISO 8601 in UTC to the millisecond: "2026-12-18T01:02:03.456Z".
std::string IsoUtc(std::chrono::system_clock::time_point time);

// A USB id as the texts show it: four upper-case hex digits, "1AAD".
std::string HexId(uint16_t id);

// {"version", "tool", "toolVersion", "command", "station", "unit", "started", "seconds"}; the
// caller adds its results and "controllers".
QJsonObject ReportEnvelope(const RunProvenance& run);

// {"port", "vendorId", "productId", "instance", "serial"} of a controller as it was listed
// (null where a part is unknown); the caller adds what the run found.
QJsonObject ControllerIdentityObject(const AttachedController& controller);

// A text from outside the program (a port, a label, what a controller said) for a JSON string:
// control characters and bytes that are not UTF-8 shown as \xNN.
QString ReportText(const std::string& text);

}  // namespace irtouch
