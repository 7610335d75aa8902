#pragma once
// A pseudo-terminal standing in for a hidraw node: the backend opens the terminal side as its
// node, and the test plays the device on the controlling side. Both sides are raw, so bytes pass
// unchanged. Unlike hidraw, a terminal keeps no report boundaries; tests queue only reports of
// the length the backend reads, so that each read still takes exactly one report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace irtouch::test {

class PtyDevice {
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool IsOpen() const { return m_master >= 0 && m_terminal >= 0; }
    const std::string& TerminalPath() const { return m_terminalPath; }

    // Sends bytes towards the host and waits until all of them can be read on the terminal side.
    bool Send(const std::vector<uint8_t>& bytes);
    // Sends bytes towards the host without waiting. For a host that is already reading, which
    // may take the bytes before Send could see them arrive; one write of a report reaches the
    // terminal side in one piece.
    bool SendNow(const std::vector<uint8_t>& bytes);
    // Receives exactly `count` bytes written by the host, or fewer if none come for timeoutMs.
    std::vector<uint8_t> Receive(size_t count, int timeoutMs);
    // Fills the way towards the device until it takes no more, as a device that stops reading.
    void FillTowardsDevice();
    // The device goes away: the terminal side is hung up for every process that has it open.
    void Unplug();

private:
    size_t PendingForHost() const;

    int m_master = -1;
    int m_terminal = -1;  // kept open so the terminal's raw settings stay in force
    std::string m_terminalPath;
};

}  // namespace irtouch::test
