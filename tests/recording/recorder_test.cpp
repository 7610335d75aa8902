// The recorder between the worker and the disk: frames offered while it records reach the file
// with the times of its clock, nothing is accepted before Start or after Stop, and a file that
// cannot be written is told.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/recording/recording_support.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"

namespace irtouch::recording {
namespace {

using namespace std::chrono_literals;

class RecorderTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(m_path.c_str()); }

    RecordingHeader Header() {
        RecordingHeader h;
        h.channelsA = 40;
        h.channelsB = 24;
        h.deviceInfo = test::InfoWithChannels(40, 24);
        return h;
    }

    std::string m_path = test::TempPath("recorder-test");
    // Moves only when the test moves it.
    std::atomic<int64_t> m_nowMs{1000};
    Recorder::Clock m_clock = [this] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_nowMs.load()));
    };
};

TEST_F(RecorderTest, OfferedFramesReachTheFileInOrderWithTheirTimes) {
    Recorder recorder(4);
    recorder.SetClock(m_clock);
    const DeviceInfoBytes info = test::InfoWithChannels(40, 24);
    const auto first = test::SensorFrame(64, 0);
    EXPECT_FALSE(recorder.Offer(first.data(), first.size(), info)) << "nothing records yet";
    ASSERT_TRUE(recorder.Start(m_path, Header())) << recorder.Error();
    EXPECT_TRUE(recorder.Recording());

    // More frames than slots: a frame the full ring refuses is offered again, as the next frame
    // would be, so every frame arrives whatever the writer's pace.
    const DeviceInfoBytes changed = test::InfoWithChannels(40, 24, 3);
    for (uint32_t n = 0; n < 50; ++n) {
        m_nowMs = 1000 + n * 25;
        const auto frame = test::SensorFrame(64, n);
        while (!recorder.Offer(frame.data(), frame.size(), n < 30 ? info : changed))
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(recorder.Stop(), "");
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.Offer(first.data(), first.size(), info)) << "nothing records after Stop";
    EXPECT_EQ(recorder.FramesWritten(), 50u);
    EXPECT_EQ(recorder.FramesOffered(), 50u + recorder.FramesDropped());

    RecordingReader reader;
    ASSERT_TRUE(reader.Open(m_path)) << reader.Error();
    ASSERT_EQ(reader.FrameCount(), 50u);
    EXPECT_EQ(reader.FileSize(), recorder.BytesWritten());
    uint8_t frame[kMaxFrameBytes];
    for (uint32_t n = 0; n < 50; ++n) {
        ASSERT_TRUE(reader.ReadFrame(n, frame));
        const auto expected = test::SensorFrame(64, n);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame)) << n;
        EXPECT_EQ(reader.FrameTimeMs(n), n * 25);
        EXPECT_EQ(reader.DeviceInfoAt(n), n < 30 ? info : changed);
    }
}

TEST_F(RecorderTest, WhileTheWorkerOffersStartAndStopLoseNothingHalfWritten) {
    // A producer that never stops, as the worker streams on while REC is ticked and unticked.
    Recorder recorder(8);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const DeviceInfoBytes info = test::InfoWithChannels(40, 24);
        for (uint32_t n = 0; !stop.load(); ++n) {
            const auto frame = test::SensorFrame(64, n % 7);
            recorder.Offer(frame.data(), frame.size(), info);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(recorder.Start(m_path, Header())) << recorder.Error();
        while (recorder.FramesWritten() < 3) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(recorder.Stop(), "");
        RecordingReader reader;
        ASSERT_TRUE(reader.Open(m_path)) << reader.Error();
        EXPECT_EQ(reader.FrameCount(), recorder.FramesWritten());
        EXPECT_EQ(reader.LostBytes(), 0u);
    }
    stop = true;
    producer.join();
}

#ifndef _WIN32
// The kinds of a recording's records in order, walked by their fixed parts, with each gap
// record's count and whether each frame record is a difference.
struct RecordWalk {
    std::string kinds;  // 'F' whole frame, 'd' difference, 'G' gap
    std::vector<uint32_t> gaps;
    std::size_t bytes = 0;  // walked; the rest is a record cut short
};

RecordWalk WalkRecords(const std::vector<uint8_t>& stream) {
    RecordWalk walk;
    std::size_t at = GetU16(&stream[kHeaderLengthAt]);
    while (at + kRecordHeadSize <= stream.size()) {
        const uint8_t* head = &stream[at];
        const std::size_t size = kRecordHeadSize +
                                 ((head[1] & kFlagDeviceInfo) != 0 ? kDeviceInfoSize : 0) +
                                 GetU16(head + 8) + kRecordCrcSize;
        if (at + size > stream.size()) break;
        EXPECT_EQ(GetU32(head + size - kRecordCrcSize), Crc32(head, size - kRecordCrcSize)) << at;
        if (head[0] == kGapRecord) {
            walk.kinds += 'G';
            walk.gaps.push_back(GetU32(head + kRecordHeadSize));
        } else {
            walk.kinds += (head[1] & kFlagDelta) != 0 ? 'd' : 'F';
        }
        at += size;
    }
    walk.bytes = at;
    return walk;
}

// The standard output of this process is `fd` while the object lives.
class StandardOutputAs {
public:
    explicit StandardOutputAs(int fd) : m_saved(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        ::dup2(fd, STDOUT_FILENO);
    }
    ~StandardOutputAs() {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// Starts `recorder` streaming to the standard output, which is a new pipe's write end meanwhile;
// `fds[0]` is left to read.
void StartStream(Recorder& recorder, const RecordingHeader& header, int fds[2]) {
    ASSERT_EQ(::pipe(fds), 0);
    {
        const StandardOutputAs redirected(fds[1]);
        ASSERT_TRUE(recorder.Start("-", header)) << recorder.Error();
    }
    ::close(fds[1]);
}

// A stream whose reader takes nothing for a while: the worker is never held (every offer returns
// at once, the frames the reader could not take are dropped), Stop() ends the stream while the
// reader still takes nothing, and what the reader finds is whole records: each run of dropped
// frames said by a gap record, and the frame after it stored whole.
TEST_F(RecorderTest, AStreamsSlowReaderCostsTheProducerNothing) {
    Recorder recorder;
    recorder.SetClock(m_clock);
    int pipeFds[2];
    ASSERT_NO_FATAL_FAILURE(StartStream(recorder, Header(), pipeFds));
    const DeviceInfoBytes info = test::InfoWithChannels(40, 24);
    uint32_t offered = 0;
    const auto offer = [&] {
        m_nowMs = 1000 + offered * 25;
        const auto frame = test::SensorFrame(64, offered++ * 7919);  // frames that hardly deflate
        return recorder.Offer(frame.data(), frame.size(), info);
    };
    // Far more than the pipe and the queue hold, while nothing reads.
    while (offered < 2000) offer();
    const uint64_t droppedWhileStalled = recorder.FramesDropped();
    EXPECT_GT(droppedWhileStalled, 0u);

    // The reader takes up again; the next frame the queue takes follows the gap.
    std::vector<uint8_t> stream;
    std::thread reader([&] {
        uint8_t chunk[4096];
        for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
            stream.insert(stream.end(), chunk, chunk + got);
    });
    while (!offer()) std::this_thread::sleep_for(1ms);
    for (int n = 0; n < 3; ++n)
        while (!offer()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(recorder.Stop(), "");
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(recorder.FramesWritten() + recorder.FramesDropped(), offered);

    const RecordWalk walk = WalkRecords(stream);
    EXPECT_EQ(walk.bytes, stream.size()) << "the stream ends after a whole record";
    EXPECT_EQ(std::count(walk.kinds.begin(), walk.kinds.end(), 'G'), long(walk.gaps.size()));
    uint64_t said = 0;
    for (const uint32_t gap : walk.gaps) said += gap;
    EXPECT_EQ(said, recorder.FramesDropped()) << "every frame dropped is said in the stream";
    EXPECT_EQ(walk.kinds.find("Gd"), std::string::npos) << walk.kinds;
    EXPECT_EQ(walk.kinds.find("GG"), std::string::npos) << walk.kinds;
    EXPECT_EQ(walk.kinds.back() == 'G', false) << "a gap record is followed by its frame";
    EXPECT_EQ(std::count_if(walk.kinds.begin(), walk.kinds.end(), [](char k) { return k != 'G'; }),
              long(recorder.FramesWritten()));
}

// A stream stopped while its reader lags. When the reader takes up only after the last frame, the
// frames dropped after the last one written are said by a gap record that ends the stream. When
// it takes nothing at all, Stop() returns all the same, and the frames still waiting in the
// queue count as dropped: none is left out of the count.
TEST_F(RecorderTest, AStreamStoppedWhileItsReaderLagsCountsAndSaysEveryDrop) {
    for (const bool readerComesBack : {true, false}) {
        SCOPED_TRACE(readerComesBack ? "the reader comes back" : "the reader never comes back");
        Recorder recorder;
        recorder.SetClock(m_clock);
        int pipeFds[2];
        ASSERT_NO_FATAL_FAILURE(StartStream(recorder, Header(), pipeFds));
        // Frames large enough that the pipe fills before the queue has drained.
        const DeviceInfoBytes info = test::InfoWithChannels(1200, 800);
        for (uint32_t n = 0; n < 2000; ++n) {
            m_nowMs = 1000 + n * 25;
            const auto frame = test::SensorFrame(2000, n * 7919);
            recorder.Offer(frame.data(), frame.size(), info);
        }
        std::vector<uint8_t> stream;
        const auto readAll = [&] {
            uint8_t chunk[4096];
            for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
                stream.insert(stream.end(), chunk, chunk + got);
        };
        std::thread reader;
        if (readerComesBack) reader = std::thread(readAll);
        EXPECT_EQ(recorder.Stop(), "");
        if (readerComesBack) reader.join();
        else readAll();
        ::close(pipeFds[0]);
        EXPECT_EQ(recorder.FramesWritten() + recorder.FramesDropped(), 2000u);

        const RecordWalk walk = WalkRecords(stream);
        EXPECT_EQ(walk.bytes, stream.size()) << "the stream ends after a whole record";
        uint64_t said = 0;
        for (const uint32_t gap : walk.gaps) said += gap;
        if (readerComesBack) {
            EXPECT_EQ(walk.kinds.back(), 'G') << walk.kinds;
            EXPECT_EQ(said, recorder.FramesDropped()) << "every frame dropped is said in the stream";
        }
        EXPECT_EQ(std::count_if(walk.kinds.begin(), walk.kinds.end(), [](char k) { return k != 'G'; }),
                  long(recorder.FramesWritten()));
    }
}
#else
// The C runtime cannot tell whether a pipe has room, so there the writer waits in the write itself
// while the reader takes nothing: what it drops and says is the same, but Stop() waits for the
// reader.
TEST_F(RecorderTest, AStreamsSlowReaderCostsTheProducerNothing) {
    GTEST_SKIP() << "a pipe's room cannot be asked for on this system";
}
TEST_F(RecorderTest, AStreamStoppedWhileItsReaderLagsCountsAndSaysEveryDrop) {
    GTEST_SKIP() << "a pipe's room cannot be asked for on this system";
}
#endif

TEST_F(RecorderTest, AFileThatCannotBeWrittenIsTold) {
    Recorder recorder;
    EXPECT_FALSE(recorder.Start("/nonexistent-folder/x.dircd", Header()));
    EXPECT_NE(recorder.Error().find("/nonexistent-folder/x.dircd: No such file"),
              std::string::npos)
        << recorder.Error();
    EXPECT_FALSE(recorder.Recording());
}

}  // namespace
}  // namespace irtouch::recording
