#pragma once
// The window of a station on a production line (--watch ... --window): a row per port with the
// unit being served there, its progress or last line, and the last unit's result large and
// coloured (PASS green, FAIL red, ERROR orange), kept until the next unit arrives at that port;
// above them the shift's counts; the station log named in the title. Closing it asks the station
// to stop, as Ctrl+C does.

#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "composition/station_board.h"

class QGridLayout;
class QLabel;
class QProgressBar;

namespace irtouch {

class StationWindow final : public QWidget, public StationObserver {
public:
    // `program`: "kestrune" or "orvanta"; `logPath`: the station log, empty when none.
    StationWindow(const std::string& program, const std::string& logPath);

    // Any thread: handed to the window's thread.
    void Began(const std::string& port, std::size_t unit, const std::string& who) override;
    void Said(const std::string& port, const std::string& line) override;
    void Progress(const std::string& port, uint16_t done, uint16_t total) override;
    void Ended(const std::string& port, UnitResult result, const std::string& why) override;

    // Any thread: the window was closed.
    bool Closed() const { return m_closed.load(); }

    const StationBoard& Board() const { return m_board; }
    // The widgets of a port's row, for tests; null when the port has none.
    QLabel* ResultLabel(const std::string& port) const;
    QLabel* UnitLabel(const std::string& port) const;
    QLabel* CountsLabel() const { return m_counts; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct RowWidgets {
        QLabel* port = nullptr;
        QLabel* unit = nullptr;
        QLabel* said = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* result = nullptr;
    };
    // Runs `change` on the board on the window's thread, then redraws.
    void Post(std::function<void(StationBoard&)> change);
    void Redraw();
    // The row of widgets of `port`, made (and every row laid out again) when it has none.
    RowWidgets& Widgets(const std::string& port);

    StationBoard m_board;
    QLabel* m_counts = nullptr;
    QGridLayout* m_rows = nullptr;
    std::map<std::string, RowWidgets> m_widgets;
    std::atomic<bool> m_closed{false};
};

}  // namespace irtouch
