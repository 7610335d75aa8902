// The recording file: what goes in comes out (frames, times, DeviceInfo changes, from any point
// in any order); a file cut short opens with every complete frame; damage is refused by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <numeric>

#include "tests/recording/recording_support.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "tests/support/system_files.h"

namespace irtouch::recording {
namespace {

using test::InfoWithChannels;
using test::SensorFrame;

struct Written {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> times;
    std::vector<DeviceInfoBytes> infos;
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> recordStarts;  // file offset of every record
};

RecordingHeader SampleHeader() {
    RecordingHeader h;
    h.startTimeMs = 1'765'000'000'123;
    h.framing = 1;
    h.channelsA = 400;
    h.channelsB = 240;
    h.deviceVariant = 0x0100;
    h.deviceInfo = InfoWithChannels(400, 240, 7);
    h.programVersion = "orvanta 0.1.0";
    return h;
}

// 200 frames: the DeviceInfo changes at frame 70 (a setting) and at frame 150 (the channel
// counts, and with them the frame length), and some frames do not change at all.
Written WriteSample(const std::string& path, std::size_t count = 200) {
    Written w;
    RecordingWriter writer;
    EXPECT_TRUE(writer.Open(path, SampleHeader())) << writer.Error();
    DeviceInfoBytes info = SampleHeader().deviceInfo;
    std::size_t lastSize = writer.BytesWritten();
    for (uint32_t n = 0; n < count; ++n) {
        if (n == 70) info = InfoWithChannels(400, 240, 9);
        if (n == 150) info = InfoWithChannels(32, 24, 9);
        const std::size_t channels = FrameBytesFor(info);
        std::vector<uint8_t> frame = (n % 10 == 5 && n > 0 && w.frames.back().size() == channels)
                                         ? w.frames.back()
                                         : SensorFrame(channels, n);
        const uint32_t ms = n * 25 + (n % 3);
        EXPECT_TRUE(writer.Append(ms, frame.data(), frame.size(), info)) << writer.Error();
        w.recordStarts.push_back(lastSize);
        lastSize = writer.BytesWritten();
        w.frames.push_back(frame);
        w.times.push_back(ms);
        w.infos.push_back(info);
    }
    EXPECT_TRUE(writer.Close());
    w.bytes = test::ReadAll(path);
    EXPECT_EQ(w.bytes.size(), lastSize);
    return w;
}

class RecordingFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(m_path.c_str()); }
    std::string m_path = test::TempPath("recording-test");
};

TEST_F(RecordingFile, RoundTripKeepsFramesTimesAndDeviceInfoFromAnyPoint) {
    const Written w = WriteSample(m_path);
    RecordingReader reader;
    ASSERT_TRUE(reader.Open(m_path)) << reader.Error();
    EXPECT_EQ(reader.Header(), SampleHeader());
    ASSERT_EQ(reader.FrameCount(), w.frames.size());
    EXPECT_EQ(reader.LostBytes(), 0u);
    EXPECT_EQ(reader.DurationMs(), w.times.back());

    // Forward one by one, backwards, and jumps across key frames and the length change.
    std::vector<std::size_t> order(w.frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::size_t> backwards(order.rbegin(), order.rend());
    order.insert(order.end(), backwards.begin(), backwards.end());
    order.insert(order.end(), {199, 3, 64, 63, 128, 149, 150, 151, 0, 127});
    uint8_t frame[kMaxFrameBytes];
    for (const std::size_t k : order) {
        ASSERT_TRUE(reader.ReadFrame(k, frame)) << reader.Error();
        ASSERT_EQ(reader.FrameLength(k), w.frames[k].size()) << "frame " << k;
        EXPECT_TRUE(std::equal(w.frames[k].begin(), w.frames[k].end(), frame)) << "frame " << k;
        EXPECT_EQ(reader.FrameTimeMs(k), w.times[k]);
        EXPECT_EQ(reader.DeviceInfoAt(k), w.infos[k]) << "frame " << k;
    }
    EXPECT_EQ(reader.FrameAtTime(0), 0u);
    EXPECT_EQ(reader.FrameAtTime(w.times[100]), 100u);
    EXPECT_EQ(reader.FrameAtTime(w.times[100] - 1), 100u);
    EXPECT_EQ(reader.FrameAtTime(1'000'000), 199u);
    EXPECT_FALSE(reader.ReadFrame(200, frame));
}

// Another program (or this one, writing a report over it) may cut the file short while it is
// open: the frames read are those the file held when it was opened, and nothing ends the process.
TEST_F(RecordingFile, AFileCutWhileOpenKeepsTheFramesItHadWhenOpened) {
    const Written w = WriteSample(m_path);
    RecordingReader reader;
    ASSERT_TRUE(reader.Open(m_path)) << reader.Error();
    ASSERT_EQ(::truncate(m_path.c_str(), 0), 0);
    uint8_t frame[kMaxFrameBytes];
    for (const std::size_t k : {std::size_t{199}, std::size_t{0}, std::size_t{150}}) {
        ASSERT_TRUE(reader.ReadFrame(k, frame)) << reader.Error();
        EXPECT_TRUE(std::equal(w.frames[k].begin(), w.frames[k].end(), frame)) << "frame " << k;
    }
    EXPECT_TRUE(reader.Verify()) << reader.Error();
}

TEST_F(RecordingFile, CutAnywhereInTheLastRecordOpensWithEveryCompleteFrame) {
    const Written w = WriteSample(m_path, 70);
    const std::size_t lastStart = w.recordStarts.back();
    for (std::size_t cut = lastStart; cut < w.bytes.size(); ++cut) {
        RecordingReader reader;
        ASSERT_TRUE(reader.OpenBytes({w.bytes.begin(), w.bytes.begin() + cut}, "cut"))
            << "cut at " << cut << ": " << reader.Error();
        ASSERT_EQ(reader.FrameCount(), 69u) << "cut at " << cut;
        EXPECT_EQ(reader.LostBytes(), cut - lastStart);
        uint8_t frame[kMaxFrameBytes];
        ASSERT_TRUE(reader.ReadFrame(68, frame));
        EXPECT_TRUE(std::equal(w.frames[68].begin(), w.frames[68].end(), frame));
    }
    // Within the header there is nothing to open.
    for (const std::size_t cut : std::initializer_list<std::size_t>{
             0, 5, 11, kMinHeaderSize, static_cast<std::size_t>(w.recordStarts.front() - 1)}) {
        RecordingReader reader;
        EXPECT_FALSE(reader.OpenBytes({w.bytes.begin(), w.bytes.begin() + cut}, "cut"))
            << "cut at " << cut;
    }
}

// A damaged header refuses the file when it is opened. A damaged record's fixed part ends the
// recording there: it opens with the frames before it and says which record is damaged, where,
// and how much is left out. Damaged data is found by its CRC-32 before it is shown, and Verify()
// finds it in the whole file.
TEST_F(RecordingFile, DamageIsToldWithWhatIsWrongAndWhere) {
    const Written w = WriteSample(m_path, 80);
    const std::size_t mid = w.recordStarts[40];
    const std::size_t headerEnd = w.recordStarts[0];
    const std::string fromMid = "; the " + std::to_string(w.bytes.size() - mid) +
                                " bytes from there on are left out";
    enum class Where { Header, RecordFixedPart, RecordData };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        Where where;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"magic", [](auto& b) { b[0] = 'X'; }, Where::Header, "not a recording"},
        {"version", [](auto& b) { PutU16(&b[kHeaderVersionAt], 2); }, Where::Header,
         "format version 2"},
        {"header length over its bound", [](auto& b) { PutU16(&b[kHeaderLengthAt], 4000); },
         Where::Header, "header length 4000"},
        {"header length within bounds", [](auto& b) { PutU16(&b[kHeaderLengthAt], 100); },
         Where::Header, "header is damaged"},
        {"header byte", [](auto& b) { b[kHeaderChannelsAAt] ^= 1; }, Where::Header,
         "header is damaged"},
        {"header CRC", [&](auto& b) { b[headerEnd - 1] ^= 0x80; }, Where::Header,
         "header is damaged"},
        {"frame length over a frame", [&](auto& b) { PutU16(&b[mid + 6], kMaxFrameBytes + 1); },
         Where::RecordFixedPart,
         "frame record 41 at byte " + std::to_string(mid) + " is damaged (impossible length)" +
             fromMid},
        {"payload length over a frame", [&](auto& b) { PutU16(&b[mid + 8], 0xFFFF); },
         Where::RecordFixedPart, "impossible length"},
        // Lengths within their bounds put the records after it out of step, or make a
        // difference of another length than the frame before.
        {"payload length within bounds",
         [&](auto& b) { PutU16(&b[mid + 8], GetU16(&b[mid + 8]) - 1); }, Where::RecordFixedPart,
         "is damaged ("},
        {"frame length within bounds",
         [&](auto& b) { PutU16(&b[mid + 6], GetU16(&b[mid + 6]) - 1); }, Where::RecordFixedPart,
         "a difference to a frame of another length"},
        {"time going back", [&](auto& b) { PutU32(&b[mid + 2], 0); }, Where::RecordFixedPart,
         "time goes back"},
        {"record kind", [&](auto& b) { b[mid] = 'X'; }, Where::RecordFixedPart,
         "frame record 41 at byte " + std::to_string(mid) + " is damaged (unknown record kind)" +
             fromMid},
        // One bit makes a frame record's kind a gap record's, whose flags are always 0.
        {"record kind of a gap", [&](auto& b) { b[mid] = kGapRecord; }, Where::RecordFixedPart,
         "gap record before frame 41 at byte " + std::to_string(mid) +
             " is damaged (unknown flags)" + fromMid},
        {"flags", [&](auto& b) { b[mid + 1] |= 0x40; }, Where::RecordFixedPart, "unknown flags"},
        {"payload byte", [&](auto& b) { b[mid + 12] ^= 0x01; }, Where::RecordData,
         "frame record 41 at byte " + std::to_string(mid) + " is damaged (its CRC-32"},
        {"record CRC", [&](auto& b) { b[w.recordStarts[41] - 1] ^= 0x01; }, Where::RecordData,
         "CRC-32"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = w.bytes;
        c.damage(bytes);
        RecordingReader reader;
        const bool opened = reader.OpenBytes(std::move(bytes), "damaged.dircd");
        EXPECT_EQ(opened, c.where != Where::Header) << c.what << ": " << reader.Error();
        uint8_t frame[kMaxFrameBytes];
        switch (c.where) {
            case Where::Header:
                EXPECT_EQ(reader.FrameCount(), 0u) << c.what;
                EXPECT_NE(reader.Error().find("damaged.dircd: "), std::string::npos) << c.what;
                EXPECT_NE(reader.Error().find(c.message), std::string::npos)
                    << c.what << ": " << reader.Error();
                break;
            case Where::RecordFixedPart:
                // Every frame before the damage, none after it; nothing is left over as a cut.
                EXPECT_GE(reader.FrameCount(), 40u) << c.what;
                EXPECT_LE(reader.FrameCount(), 41u) << c.what;
                EXPECT_TRUE(reader.ReadFrame(39, frame)) << c.what << ": " << reader.Error();
                EXPECT_EQ(reader.LostBytes(), 0u) << c.what;
                EXPECT_NE(reader.DamageNote().find(c.message), std::string::npos)
                    << c.what << ": " << reader.DamageNote();
                break;
            case Where::RecordData:
                // Frames before the damage are shown; the damaged one and those decoded through
                // it are not.
                EXPECT_EQ(reader.DamageNote(), "") << c.what;
                EXPECT_TRUE(reader.ReadFrame(39, frame)) << c.what << ": " << reader.Error();
                EXPECT_FALSE(reader.ReadFrame(40, frame)) << c.what;
                EXPECT_FALSE(reader.ReadFrame(41, frame)) << c.what;
                EXPECT_NE(reader.Error().find(c.message), std::string::npos) << reader.Error();
                EXPECT_TRUE(reader.ReadFrame(64, frame)) << "the next whole frame starts afresh";
                EXPECT_FALSE(reader.Verify()) << c.what;
                EXPECT_NE(reader.Error().find("damaged.dircd: "), std::string::npos) << c.what;
                break;
        }
    }
    RecordingReader intact;
    ASSERT_TRUE(intact.OpenBytes(w.bytes, "intact.dircd"));
    EXPECT_TRUE(intact.Verify()) << intact.Error();
    EXPECT_EQ(intact.DamageNote(), "");
}

// A crash after the file grew but before its data was written leaves zeros at its end.
TEST_F(RecordingFile, ZerosAtTheEndAreACutNotDamage) {
    const Written w = WriteSample(m_path, 10);
    std::vector<uint8_t> bytes(w.bytes.begin(), w.bytes.begin() + w.recordStarts[9]);
    bytes.resize(bytes.size() + 4096, 0);
    RecordingReader reader;
    ASSERT_TRUE(reader.OpenBytes(std::move(bytes), "zeros.dircd")) << reader.Error();
    EXPECT_EQ(reader.FrameCount(), 9u);
    EXPECT_EQ(reader.LostBytes(), 4096u);
}

TEST_F(RecordingFile, MissingFileAndEmptyRecordingAreToldApart) {
    RecordingReader reader;
    EXPECT_FALSE(reader.Open(m_path + ".missing"));
    EXPECT_NE(reader.Error().find("No such file"), std::string::npos) << reader.Error();
    // A named pipe is refused at once rather than waited on for a writer.
    const std::string fifo = m_path + ".fifo";
    if (!irtouch::test::MakeNamedPipe(fifo)) GTEST_SKIP() << "this system has no named pipes";
    EXPECT_FALSE(reader.Open(fifo));
    EXPECT_NE(reader.Error().find("not a regular file"), std::string::npos) << reader.Error();
    std::remove(fifo.c_str());

    RecordingWriter writer;
    ASSERT_TRUE(writer.Open(m_path, SampleHeader()));
    ASSERT_TRUE(writer.Close());
    ASSERT_TRUE(reader.Open(m_path)) << reader.Error();
    EXPECT_EQ(reader.FrameCount(), 0u);
    EXPECT_EQ(reader.DurationMs(), 0u);
}

// A named pipe is written to only while a program reads from it; without one the open fails at
// once with the reason rather than waiting for a reader.
TEST_F(RecordingFile, ANamedPipeIsWrittenOnlyWithAReader) {
    const std::string fifo = m_path + ".pipe";
    if (!irtouch::test::MakeNamedPipe(fifo)) GTEST_SKIP() << "this system has no named pipes";
    RecordingWriter writer;
    EXPECT_FALSE(writer.Open(fifo, SampleHeader()));
    EXPECT_EQ(writer.Error(), fifo + ": a named pipe that no program is reading from");

    irtouch::test::PipeReader reader(fifo);
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_TRUE(writer.Open(fifo, SampleHeader())) << writer.Error();
    const std::vector<uint8_t> header = EncodeHeader(SampleHeader());
    std::vector<uint8_t> arrived(header.size() + 1);
    EXPECT_EQ(reader.Read(arrived.data(), arrived.size()), static_cast<long long>(header.size()));
    arrived.resize(header.size());
    EXPECT_EQ(arrived, header);
    EXPECT_TRUE(writer.Close()) << writer.Error();
    std::remove(fifo.c_str());
}

TEST_F(RecordingFile, AFullDiskIsTold) {
    RecordingWriter writer;
    EXPECT_FALSE(writer.Open("/dev/full", SampleHeader()));
    EXPECT_NE(writer.Error().find("/dev/full: No space left"), std::string::npos)
        << writer.Error();
}

}  // namespace
}  // namespace irtouch::recording
