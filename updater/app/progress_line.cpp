/*
 * Turns packet counts into a progress text and writes it to a stream. SetProgressRange starts a
 * transfer and its clock, each SetProgressPosition after it formats the line through
 * FormatProgress, and Finish closes a line left open. On a terminal the line stays open between
 * calls; elsewhere each one is written complete.
 */
#include "updater/app/progress_line.h"

namespace irtouch {

namespace {
constexpr int kBarWidth = 24;
}

// Needs done <= total, since the blank part is kBarWidth - filled long. 120 of 266 gives 12000 /
// 266 = 45% and 24 * 120 / 266 = 10 marks; a total of 0 gives 0% and a blank bar.
std::string FormatProgress(uint16_t done, uint16_t total, uint64_t bytesDone,
                           std::chrono::milliseconds elapsed) {
    const int percent = total == 0 ? 0 : static_cast<int>(100u * done / total);
    const int filled = total == 0 ? 0 : static_cast<int>(kBarWidth * static_cast<uint32_t>(done) / total);
    std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "]";
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %3d%%  %u/%u packets", percent,
                  static_cast<unsigned>(done), static_cast<unsigned>(total));
    text += numbers;
    if (elapsed.count() > 0 && done > 0) {
        const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
        const double rate = static_cast<double>(bytesDone) / seconds;
        // Takes the average pace so far for the rest: 120 of 266 packets in 2 s leave 2 * 146 /
        // 120, about 2.4 s.
        const double left = seconds * (total - done) / done;
        std::snprintf(numbers, sizeof numbers, "  %.1f kB/s  %.0f s left", rate / 1000.0, left);
        text += numbers;
    }
    return text;
}

ProgressLine::ProgressLine(std::FILE* out, bool terminal, Clock clock)
    : m_out(out), m_terminal(terminal), m_clock(std::move(clock)) {}

void ProgressLine::SetProgressRange(uint16_t high) {
    m_total = high;
    m_position = 0;
    // No tenth equals -1, so a log gets a line for the first packet too.
    m_lastTenth = -1;
    m_start = m_clock();
}

void ProgressLine::SetProgressPosition(uint16_t position) {
    if (position == 0 || m_total == 0) return;  // the bar being reset after the end
    m_position = position;
    // A log gets a line at every tenth only; the text is made for those lines alone.
    const int tenth = static_cast<int>(10u * position / m_total);
    // Of 266 packets, 26 is still tenth 0 and 27 is tenth 1.
    if (!m_terminal && tenth == m_lastTenth) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_start);
    const std::string text = FormatProgress(position, m_total,
                                            static_cast<uint64_t>(position) * m_bytesPerPacket,
                                            elapsed);
    if (m_terminal) {
        // Redrawn in place; the spaces wipe what a longer earlier text left behind.
        std::fprintf(m_out, "\r%s   ", text.c_str());
        m_drawn = true;
    } else {
        m_lastTenth = tenth;
        std::fprintf(m_out, "%s\n", text.c_str());
    }
    std::fflush(m_out);
}

void ProgressLine::SetProgressVisible(bool visible) {
    if (!visible) Finish();
}

void ProgressLine::Finish() {
    if (m_terminal && m_drawn) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_drawn = false;
    }
}

}  // namespace irtouch
