#pragma once
// Recorder: records frames from the acquisition worker without ever making it wait for the
// disk. The worker copies each frame into a slot of a ring allocated once, at construction, and
// goes on; a writer thread of the recorder's own compresses the slots and appends them to the
// file. When the disk falls so far behind that the ring is full, the frame is not recorded and
// counted as dropped: the worker's pace comes first.
//
// Threads: Start(), Stop() and the counters belong to one controlling thread (the window's or
// the capture's); Offer() is called by one producer (the worker), at any time, also while the
// controlling thread starts or stops a recording.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/recording_format.h"
#include "recording/recording_writer.h"

namespace irtouch::recording {

// Frames that may wait for a stream's reader: about a second of the controller's.
inline constexpr std::size_t kStreamQueueFrames = 32;

class Recorder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `slots` frames may wait for the disk at once.
    explicit Recorder(std::size_t slots = 128);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The clock the frame times are taken from; the steady clock unless a test brings its own.
    // Only while no recording runs.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Creates the file, writes its header and starts accepting frames. False with the reason in
    // Error() when the file cannot be written; nothing is recording then.
    //
    // The path "-" streams the recording to the standard output, for a reader at the far end of
    // a pipe or a link that may fall behind the controller. Then at most kStreamQueueFrames
    // frames wait for the reader, so that what it gets after a hold-up is close to now; the
    // frames it could not take are dropped whole and said in the stream by a gap record; and the
    // writer never waits on the reader for longer than a look at whether to stop, so Stop() ends
    // the stream at a record boundary even while the reader takes nothing.
    bool Start(const std::string& path, const RecordingHeader& header);

    // Stops accepting frames, writes those still waiting and closes the file. Returns the
    // reason the file is incomplete, or an empty string when every frame went into it.
    std::string Stop();

    bool Recording() const { return m_accepting.load(); }

    // Producer thread. Copies the frame and its DeviceInfo into a free slot; returns false when
    // nothing is recording or every slot is waiting for the disk. Allocates nothing, takes no
    // lock and never waits.
    bool Offer(const uint8_t* frame, std::size_t length, const DeviceInfoBytes& info);

    // The stream's reader went away (its pipe is closed): the recording ends there, which for a
    // stream is its normal end. Any thread.
    bool ReaderLeft() const { return m_readerLeft.load(); }

    // Counters of the recording that runs or ran last.
    uint64_t FramesOffered() const { return m_offered.load(); }
    uint64_t FramesDropped() const { return m_dropped.load(); }
    uint64_t FramesWritten() const { return m_written.load(); }
    uint64_t BytesWritten() const { return m_bytesWritten.load(); }
    // The writer's failure (a full disk), empty while all is well. Any thread.
    std::string Error() const;
    const std::string& Path() const { return m_path; }

private:
    struct Slot {
        uint32_t ms = 0;
        uint32_t droppedBefore = 0;  // frames dropped between the one before and this one
        uint16_t length = 0;
        DeviceInfoBytes info{};
        std::array<uint8_t, kMaxFrameBytes> frame{};
    };

    void WriterLoop();
    // At the finish: a gap record for the frames dropped after the last one written.
    void EndWithGap();
    // Milliseconds since Start() on the recorder's clock (the producer's thread).
    uint32_t ElapsedMs() const;

    std::vector<Slot> m_slots;
    // Single producer, single consumer: the producer owns m_head, the writer m_tail; each
    // publishes its index after the slot is filled or emptied. What each side writes often
    // stands on a cache line of its own, so neither side's writes evict the other's.
    alignas(64) std::atomic<uint64_t> m_head{0};
    std::atomic<uint64_t> m_offered{0};
    std::atomic<uint64_t> m_dropped{0};
    uint32_t m_droppedSinceLast = 0;  // the producer's own, reset by Start()
    uint32_t m_lastDropMs = 0;        // the producer's own: the time of the last frame dropped
    std::size_t m_queueLimit = 0;     // how many slots may wait at once
    alignas(64) std::atomic<uint64_t> m_tail{0};
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    // Counts every event the writer waits for (a frame, the finish). The writer reads it before
    // it looks for work, so an event that comes after the look makes its wait return at once.
    // The producer wakes the writer only when it says it sleeps, which saves taking the lock
    // while the writer is busy. (A mutex and a condition variable rather than the atomic's own
    // wait: GCC 12's atomic wait misses wake-ups where the system has no futex, on Windows.)
    alignas(64) std::atomic<uint32_t> m_events{0};
    std::atomic<bool> m_writerSleeps{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    // Raised by Stop(); the producer checks it, and counts itself in m_offering while it works,
    // so Stop() knows when no frame is half copied.
    std::atomic<bool> m_accepting{false};
    std::atomic<int> m_offering{0};
    std::atomic<bool> m_finish{false};
    bool m_stream = false;
    std::atomic<bool> m_readerLeft{false};

    Clock m_clock;
    std::chrono::steady_clock::time_point m_start;
    RecordingWriter m_writer;
    std::thread m_thread;
    std::string m_path;

    mutable std::mutex m_errorMutex;
    std::string m_error;
};

}  // namespace irtouch::recording
