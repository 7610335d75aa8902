#pragma once
// kestrune's lines in the station log (--log FILE): one for each controller an action served,
// saying what the report of --all says of it, and for --download and --erase which file it was
// sent, so that a production line keeps a record of every unit it updated.

#include <cstdio>
#include <vector>

#include "composition/station_log.h"
#include "updater/app/action_report.h"

namespace irtouch {

// One line per outcome, in their order; one line for the run, naming no controller, when it
// served none (its reason then says why). After the run and the controller: "firmware" (null
// but for --download and --erase), "result", "state", "next" and "reason" (null for "ok",
// otherwise the outcome's message).
std::vector<StationLogLine> ActionLogLines(const FleetReport& report);

// Opens the log before any controller is touched; false, said on `err`, when it cannot be.
bool OpenActionLog(StationLog& log, std::FILE* err);
// Adds the report's lines; false, said on `err`, when one could not be written.
bool WriteActionLog(StationLog& log, const FleetReport& report, std::FILE* err);

}  // namespace irtouch
