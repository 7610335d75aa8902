#pragma once
// Progress of a download on a terminal or in a log. On a terminal one line is redrawn in place:
// a bar, the percentage, packets done of the total, the rate and the time left. Without a
// terminal (a log, a pipe) a plain line is written at every tenth, so a log stays short.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "updater/firmware/updater_context.h"

namespace irtouch {

// One progress text: "[#########           ]  45%  120/266 packets  6.2 kB/s  3 s left".
// `bytesDone` is what the acknowledged packets carried; the rate and the time left are left out
// until some time has passed.
std::string FormatProgress(uint16_t done, uint16_t total, uint64_t bytesDone,
                           std::chrono::milliseconds elapsed);

class ProgressLine final : public ProcedureView {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `terminal`: redraw in place. `bytesPerPacket` turns packets into bytes for the rate.
    ProgressLine(std::FILE* out, bool terminal, Clock clock = std::chrono::steady_clock::now);

    void SetBytesPerPacket(uint32_t bytes) { m_bytesPerPacket = bytes; }

    void SetProgressRange(uint16_t high) override;
    void SetProgressPosition(uint16_t position) override;
    void SetProgressVisible(bool visible) override;

    // Ends a line being redrawn, so that what is printed next starts on a line of its own.
    void Finish();

private:
    std::FILE* m_out;
    const bool m_terminal;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_start{};
    uint16_t m_total = 0;
    uint16_t m_position = 0;
    uint32_t m_bytesPerPacket = 55;
    int m_lastTenth = -1;
    bool m_drawn = false;
};

}  // namespace irtouch
