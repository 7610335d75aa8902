/*
 * Guards one command slot with a mutex and numbers each fill, so that a release can tell whether
 * the slot has changed since it was copied.
 */
#include "viewer/acquisition/pending_command.h"

namespace irtouch {

void PendingCommand::Store(const Report& report, uint8_t code, bool pending) {
    std::lock_guard lock(m_mutex);
    m_report = report;
    m_code = code;
    ++m_sequence;
    m_pending.store(pending ? 1 : 0);
}

void PendingCommand::MarkQuit(uint8_t quitCode) {
    std::lock_guard lock(m_mutex);
    m_code = quitCode;
    ++m_sequence;
    m_pending.store(1);
}

// Leaves the report, code and sequence in place, so Peek still returns them.
void PendingCommand::Clear() {
    std::lock_guard lock(m_mutex);
    m_pending.store(0);
}

uint8_t PendingCommand::Code() const {
    std::lock_guard lock(m_mutex);
    return m_code;
}

void PendingCommand::Peek(Report& report, uint8_t& code) const {
    std::lock_guard lock(m_mutex);
    report = m_report;
    code = m_code;
}

bool PendingCommand::Take(Report& report, uint8_t& code, uint64_t& sequence) const {
    std::lock_guard lock(m_mutex);
    if (m_pending.load() == 0) return false;
    report = m_report;
    code = m_code;
    sequence = m_sequence;
    return true;
}

void PendingCommand::Release(uint64_t sequence) {
    std::lock_guard lock(m_mutex);
    // If Take returned 7 and a Store made it 8 during the write, the slot stays pending for the
    // next Take.
    if (m_sequence == sequence) m_pending.store(0);
}

}  // namespace irtouch
