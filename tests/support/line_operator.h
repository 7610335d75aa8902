#pragma once
// An operator at a production line, on the simulated bus: as each unit's line appears in the
// station log, pulls that unit out and plugs in the next one waiting for its port; once every
// unit has its line, raises the stop (as Ctrl+C would). It acts on what the log says, never on
// the clock; it looks at the log every 10 ms.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"

namespace irtouch::test {

inline std::vector<QJsonObject> StationLogLines(const std::string& path) {
    std::vector<QJsonObject> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return lines;
}

class LineOperator {
public:
    // `units`: the bus's controllers in the order they come, each with its port; the first at
    // each port is plugged in already, the others wait.
    LineOperator(sim::SimBus& bus, const std::string& logPath,
                 const std::vector<std::pair<std::size_t, std::string>>& units)
        : m_bus(bus), m_logPath(logPath), m_total(units.size()) {
        for (const auto& [index, port] : units) {
            if (m_current.count(port) == 0)
                m_current[port] = index;
            else
                m_waiting[port].push_back(index);
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~LineOperator() {
        m_quit = true;
        m_thread.join();
    }
    // The stop signal of the station: SIGINT once every unit has its line.
    int StopSignal() const { return m_stop.load() ? SIGINT : 0; }

private:
    void Run() {
        std::size_t seen = 0;
        while (seen < m_total && !m_quit) {
            const std::vector<QJsonObject> lines = StationLogLines(m_logPath);
            for (; seen < lines.size(); ++seen) {
                const std::string port = lines[seen]["port"].toString().toStdString();
                m_bus.Detach(m_current[port]);
                std::deque<std::size_t>& next = m_waiting[port];
                if (next.empty()) continue;
                m_current[port] = next.front();
                next.pop_front();
                m_bus.Attach(m_current[port]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_stop = true;
    }

    sim::SimBus& m_bus;
    const std::string m_logPath;
    const std::size_t m_total;
    std::map<std::string, std::size_t> m_current;  // the unit at each port
    std::map<std::string, std::deque<std::size_t>> m_waiting;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace irtouch::test
