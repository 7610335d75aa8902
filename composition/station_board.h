#pragma once
// What a station's window shows of a production line: a row per port with the unit being served
// there (its number and who it is), how far its work has come, and the last unit's result, kept
// until the next unit arrives at that port; and the shift's counts of units served, passed and
// failed. The board is plain bookkeeping, told by the station as units come, work and end; the
// window draws it (station_window.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace irtouch {

// How a unit ended: its check or update passed; it failed; or it could not be judged or served
// to the end (no verdict, or a controller that did not come back).
enum class UnitResult { Pass, Fail, Error };

const char* UnitResultWord(UnitResult result);  // "PASS", "FAIL", "ERROR"

// Told by a station as its units come, work and end. Began and Ended come from the station's
// thread; Said and Progress from the unit's worker, so an observer that draws must hand them to
// its own thread.
class StationObserver {
public:
    virtual ~StationObserver() = default;
    virtual void Began(const std::string& port, std::size_t unit, const std::string& who) = 0;
    virtual void Said(const std::string& port, const std::string& line) = 0;
    virtual void Progress(const std::string& port, uint16_t done, uint16_t total) = 0;
    virtual void Ended(const std::string& port, UnitResult result, const std::string& why) = 0;
};

struct StationRow {
    std::string port;
    std::size_t unit = 0;  // the unit served last or now; 0 before the first
    std::string who;       // its serial number, else its instance ID
    bool serving = false;
    std::string said;      // the last line said of it
    uint16_t done = 0;     // its transfer's progress; total 0 when there is none
    uint16_t total = 0;
    std::optional<UnitResult> result;  // the last unit's, until the next one arrives
    std::string why;                   // what it ended with
};

class StationBoard {
public:
    void Began(const std::string& port, std::size_t unit, const std::string& who);
    void Said(const std::string& port, const std::string& line);
    void Progress(const std::string& port, uint16_t done, uint16_t total);
    void Ended(const std::string& port, UnitResult result, const std::string& why);

    // In port order.
    const std::vector<StationRow>& Rows() const { return m_rows; }
    std::size_t Served() const { return m_served; }
    std::size_t Passed() const { return m_passed; }
    std::size_t Failed() const { return m_failed; }  // failed or ended in error

private:
    StationRow& Row(const std::string& port);

    std::vector<StationRow> m_rows;
    std::size_t m_served = 0, m_passed = 0, m_failed = 0;
};

}  // namespace irtouch
