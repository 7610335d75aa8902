/*
 * Holds the rows in port order and the shift's counts as plain state, with no lock of its own.
 * Each change finds its row through Row, which makes one for a port not yet seen, so a line or
 * progress may come before the unit's beginning.
 */
#include "composition/station_board.h"

#include <algorithm>

#include "link/controller_ports.h"

namespace irtouch {

const char* UnitResultWord(UnitResult result) {
    switch (result) {
        case UnitResult::Pass: return "PASS";
        case UnitResult::Fail: return "FAIL";
        case UnitResult::Error: break;
    }
    return "ERROR";
}

// The reference holds until the next new port: an insert moves later rows and may reallocate them
// all.
StationRow& StationBoard::Row(const std::string& port) {
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), port,
                                     [](const StationRow& row, const std::string& p) {
                                         return PortLess(row.port, p);
                                     });
    if (at != m_rows.end() && at->port == port) return *at;
    StationRow row;
    row.port = port;
    return *m_rows.insert(at, row);
}

void StationBoard::Began(const std::string& port, std::size_t unit, const std::string& who) {
    StationRow& row = Row(port);
    // Drops the previous unit's line, progress, result and reason together.
    row = StationRow{};
    row.port = port;
    row.unit = unit;
    row.who = who;
    row.serving = true;
}

void StationBoard::Said(const std::string& port, const std::string& line) {
    StationRow& row = Row(port);
    row.said = line;
}

void StationBoard::Progress(const std::string& port, uint16_t done, uint16_t total) {
    StationRow& row = Row(port);
    row.done = done;
    row.total = total;
}

void StationBoard::Ended(const std::string& port, UnitResult result, const std::string& why) {
    StationRow& row = Row(port);
    row.serving = false;
    row.total = 0;
    row.result = result;
    row.why = why;
    // An Error counts as failed, so served equals passed plus failed.
    ++m_served;
    (result == UnitResult::Pass ? m_passed : m_failed) += 1;
}

}  // namespace irtouch
