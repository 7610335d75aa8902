#include "recording/recorder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace irtouch::recording {

Recorder::Recorder(std::size_t slots)
    : m_slots(std::max<std::size_t>(slots, 2)),
      m_clock([] { return std::chrono::steady_clock::now(); }) {}

Recorder::~Recorder() { Stop(); }

std::string Recorder::Error() const {
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

bool Recorder::Start(const std::string& path, const RecordingHeader& header) {
    Stop();
    m_path = path;
    m_offered = 0;
    m_dropped = 0;
    m_droppedSinceLast = 0;
    m_lastDropMs = 0;
    m_readerLeft = false;
    m_stream = path == "-";
    m_queueLimit = m_stream ? std::min(kStreamQueueFrames, m_slots.size()) : m_slots.size();
    m_written = 0;
    m_bytesWritten = 0;
    {
        std::lock_guard lock(m_errorMutex);
        m_error.clear();
    }
    if (!m_writer.Open(path, header)) {
        std::lock_guard lock(m_errorMutex);
        m_error = m_writer.Error();
        return false;
    }
    m_bytesWritten = m_writer.BytesWritten();
    m_head = 0;
    m_tail = 0;
    m_finish = false;
    m_start = m_clock();
    m_thread = std::thread([this] { WriterLoop(); });
    m_accepting = true;
    return true;
}

bool Recorder::Offer(const uint8_t* frame, std::size_t length, const DeviceInfoBytes& info) {
    // Counted in before looking at m_accepting, so that Stop(), which lowers m_accepting and then
    // waits for m_offering to fall to 0, never closes the file under a frame being copied.
    m_offering.fetch_add(1);
    if (!m_accepting.load()) {
        m_offering.fetch_sub(1);
        return false;
    }
    m_offered.fetch_add(1, std::memory_order_relaxed);
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    if (head - tail >= m_queueLimit) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        ++m_droppedSinceLast;
        m_lastDropMs = ElapsedMs();
        m_offering.fetch_sub(1);
        return false;
    }
    Slot& slot = m_slots[head % m_slots.size()];
    slot.droppedBefore = std::exchange(m_droppedSinceLast, 0);
    slot.ms = ElapsedMs();
    slot.length = static_cast<uint16_t>(std::min(length, kMaxFrameBytes));
    slot.info = info;
    std::memcpy(slot.frame.data(), frame, slot.length);
    m_head.store(head + 1, std::memory_order_release);
    m_events.fetch_add(1);
    if (m_writerSleeps.load()) {
        const std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_wake.notify_one();
    }
    m_offering.fetch_sub(1);
    return true;
}

namespace {
// How many tenths of a second a stream's writer waits at the finish for a reader that takes
// nothing, before it leaves the frames still waiting.
constexpr int kFinishSlices = 10;
}  // namespace

uint32_t Recorder::ElapsedMs() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_start);
    return static_cast<uint32_t>(std::max<int64_t>(elapsed.count(), 0));
}

void Recorder::WriterLoop() {
    for (;;) {
        const uint32_t events = m_events.load();
        const uint64_t tail = m_tail.load(std::memory_order_relaxed);
        const uint64_t head = m_head.load(std::memory_order_acquire);
        if (head == tail) {
            if (m_finish.load()) {
                EndWithGap();
                return;
            }
            // Said before the last look at m_events (the wait's test): a producer that counts an
            // event after that look sees this and wakes the writer, through the lock, so not
            // before the writer waits; one that counted it before made the look differ, and the
            // wait returns at once.
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            m_writerSleeps.store(true);
            m_wake.wait(lock, [&] { return m_events.load() != events; });
            m_writerSleeps.store(false);
            continue;
        }
        const Slot& slot = m_slots[tail % m_slots.size()];
        // A stream's reader that takes nothing holds no one: the writer looks up every tenth of
        // a second, and at the finish, a second later, leaves the frames still waiting, so the
        // stream ends after a whole record.
        if (m_stream) {
            // At the finish a reader that has only paused gets a second to take up again, so
            // that what waits, and the gap record of what was dropped, still reach it.
            int slicesAfterFinish = 0;
            while (!m_writer.CanWrite(100)) {
                if (m_finish.load() && ++slicesAfterFinish > kFinishSlices) {
                    // Nothing is offered any more, so the head stands: the frames still
                    // waiting are dropped, and counted so.
                    m_dropped.fetch_add(m_head.load() - tail);
                    return;
                }
            }
        }
        // After a failure the slots are still emptied, so the producer never finds the ring
        // full on that account; their frames are lost, and Error() says why.
        if (m_writer.IsOpen() && m_writer.Error().empty()) {
            const bool written =
                (slot.droppedBefore == 0 || m_writer.AppendGap(slot.ms, slot.droppedBefore)) &&
                m_writer.Append(slot.ms, slot.frame.data(), slot.length, slot.info);
            if (written) {
                m_written.fetch_add(1);
                m_bytesWritten.store(m_writer.BytesWritten());
            } else {
                m_readerLeft = m_writer.ReaderLeft();
                std::lock_guard lock(m_errorMutex);
                m_error = m_writer.Error();
            }
        }
        m_tail.store(tail + 1, std::memory_order_release);
    }
}

void Recorder::EndWithGap() {
    // Frames dropped after the last one written (the queue stayed full to the end) have no next
    // frame to carry their gap record, so the recording ends with one of its own, when the file
    // or the stream can take it, at the time of the last drop. The producer has stopped before
    // the finish was raised, so its counts are read here.
    if (m_droppedSinceLast == 0 || !m_writer.IsOpen() || !m_writer.Error().empty()) return;
    for (int slices = 0; m_stream && !m_writer.CanWrite(100);)
        if (++slices > kFinishSlices) return;
    if (!m_writer.AppendGap(m_lastDropMs, m_droppedSinceLast)) {
        m_readerLeft = m_writer.ReaderLeft();
        std::lock_guard lock(m_errorMutex);
        m_error = m_writer.Error();
    }
}

std::string Recorder::Stop() {
    if (!m_thread.joinable()) return Error();
    m_accepting = false;
    while (m_offering.load() != 0) std::this_thread::yield();
    m_finish = true;
    m_events.fetch_add(1);
    {
        const std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_wake.notify_all();
    }
    m_thread.join();
    if (!m_writer.Close()) {
        std::lock_guard lock(m_errorMutex);
        if (m_error.empty()) m_error = m_writer.Error();
    }
    return Error();
}

}  // namespace irtouch::recording
