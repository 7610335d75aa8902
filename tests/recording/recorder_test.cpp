// The recorder between the worker and the disk: frames offered while it records reach the file
// with the times of its clock, nothing is accepted before Start or after Stop, and a file that
// cannot be written is told.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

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
