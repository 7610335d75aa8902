#pragma once
// PendingCommand: the one-slot hand-over of a command prepared on the window's thread to the
// acquisition worker. The window fills the slot completely before it is marked pending, and the
// worker takes a copy under the same lock, so it never sends a half-written report.
//
// Every preparation gets a new sequence number. The worker sends its copy without holding the
// lock (a write may take 100 ms) and afterwards releases the slot only if nothing new was
// prepared meanwhile: a press made while the worker was sending is sent in a later cycle
// instead of being dropped.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "link/report_frame.h"

namespace irtouch {

class PendingCommand {
public:
    // Window side.
    void Prepare(const Report& report, uint8_t code) { Store(report, code, true); }
    // Fills the slot and sets its pending byte to `pending` in one step, so the worker never
    // sees a new report with an old pending byte or the other way round.
    void Store(const Report& report, uint8_t code, bool pending);
    // Pause: marks the slot with the quit code; the report itself is never sent.
    void MarkQuit(uint8_t quitCode);
    void Clear();

    bool IsPending() const { return m_pending.load() != 0; }
    uint8_t Code() const;
    // The slot's contents, pending or not.
    void Peek(Report& report, uint8_t& code) const;

    // Worker side: copies the slot when it is pending; `sequence` identifies the copy.
    bool Take(Report& report, uint8_t& code, uint64_t& sequence) const;
    // Releases the slot if it still holds the command taken as `sequence`.
    void Release(uint64_t sequence);

private:
    mutable std::mutex m_mutex;
    Report m_report{};
    uint8_t m_code = 0;
    uint64_t m_sequence = 0;
    std::atomic<uint8_t> m_pending{0};
};

}  // namespace irtouch
