// `orvanta --replay -` and `--replay FIFO`: a recording that arrives through a pipe, written by
// another thread as a remote program would, is read to its end and told and drawn as the same
// bytes in a file are; a stream cut inside a record says so and shows every frame before it; a
// stream mangled by a terminal is refused as soon as its first bytes show it, while its writer is
// still there.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "recording/recording_writer.h"
#include "tests/recording/recording_support.h"
#include "tests/support/byte_pipe.h"
#include "tests/support/memory_file.h"
#include "tests/support/system_files.h"
#include "tests/support/temp_folder.h"
#include "viewer/app/headless_replay.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrames = 70;

struct Outcome {
    int status;
    std::string text;
};

// 70 frames of 200 + 120 channels as the writer stores them, with a gap record saying that 12
// frames were dropped before frame 65, which the writer stored whole. Returns the bytes;
// `lastRecord` is the size of the last frame's record.
std::vector<uint8_t> WriteRecording(const std::string& path, std::size_t& lastRecord) {
    recording::RecordingHeader header;
    header.channelsA = 200;
    header.channelsB = 120;
    header.deviceInfo = recording::test::InfoWithChannels(200, 120);
    header.programVersion = "orvanta test";
    recording::RecordingWriter writer;
    EXPECT_TRUE(writer.Open(path, header)) << writer.Error();
    std::size_t gapAt = 0;
    std::size_t before = 0;
    for (uint32_t n = 0; n < kFrames; ++n) {
        if (n == recording::kKeyFrameInterval) gapAt = writer.BytesWritten();
        before = writer.BytesWritten();
        const std::vector<uint8_t> frame = recording::test::SensorFrame(320, n);
        EXPECT_TRUE(writer.Append(n * 25, frame.data(), frame.size(), header.deviceInfo));
    }
    lastRecord = writer.BytesWritten() - before;
    EXPECT_TRUE(writer.Close());
    std::vector<uint8_t> bytes = recording::test::ReadAll(path);
    std::vector<uint8_t> gap(recording::kRecordHeadSize + recording::kGapPayload +
                             recording::kRecordCrcSize);
    gap[0] = recording::kGapRecord;
    PutU32(&gap[2], recording::kKeyFrameInterval * 25);
    PutU16(&gap[8], recording::kGapPayload);
    PutU32(&gap[10], 12);
    PutU32(&gap[14], recording::Crc32(gap.data(), 14));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(gapAt), gap.begin(), gap.end());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    return bytes;
}

Outcome Replay(ReplayOptions options) {
    options.screenWidth = 1280;
    options.screenHeight = 800;
    test::MemoryFile memory;
    Outcome run;
    run.status = RunHeadlessReplay(options, memory.file);
    run.text = memory.Take();
    return run;
}

// Replays "-" while a thread writes `bytes` into its pipe, in pieces of a pipe's odd size, and
// then ends the stream.
Outcome ReplayThroughAPipe(const std::vector<uint8_t>& bytes, ReplayOptions options) {
    test::BytePipe pipe;
    EXPECT_TRUE(pipe.IsOpen());
    std::thread writer([&] {
        constexpr std::size_t kPiece = 1000;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece)
            if (!pipe.Write(bytes.data() + at, std::min(kPiece, bytes.size() - at))) break;
        pipe.CloseWriting();
    });
    options.path = "-";
    options.standardInput = pipe.ReadingEnd();
    const Outcome run = Replay(options);
    writer.join();
    return run;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    }
    return text;
}

class ReplayStream : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return m_folder.File(name); }
    test::TempFolder m_folder;
};

TEST_F(ReplayStream, StandardInputGivesWhatTheFileGives) {
    std::size_t lastRecord = 0;
    const std::string path = Path("sent.dircd");
    const std::vector<uint8_t> bytes = WriteRecording(path, lastRecord);

    ReplayOptions fromFile;
    fromFile.path = path;
    fromFile.frame = kFrames;
    fromFile.snapshotPath = Path("file.png");
    const Outcome file = Replay(fromFile);
    ASSERT_EQ(file.status, 0) << file.text;
    EXPECT_NE(file.text.find("sent.dircd: 70 frames, 0:01.7, 200 + 120 channels\n"
                             "12 frames were dropped: the link was slower than the controller\n"),
              std::string::npos)
        << file.text;

    ReplayOptions fromPipe = fromFile;
    fromPipe.snapshotPath = Path("pipe.png");
    const Outcome piped = ReplayThroughAPipe(bytes, fromPipe);
    ASSERT_EQ(piped.status, 0) << piped.text;
    EXPECT_EQ(
        Replaced(Replaced(piped.text, "standard input", "sent.dircd"), "pipe.png", "file.png"),
        file.text);
    const QImage picture(QString::fromStdString(Path("file.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(QImage(QString::fromStdString(Path("pipe.png"))), picture);
}

TEST_F(ReplayStream, ANamedPipeIsReadToItsEnd) {
    std::size_t lastRecord = 0;
    const std::vector<uint8_t> bytes = WriteRecording(Path("sent.dircd"), lastRecord);
    const std::string fifo = Path("link.fifo");
    if (!test::MakeNamedPipe(fifo)) GTEST_SKIP() << "this system has no named pipes";
    // Opening the pipe to write waits for the replay to open it to read, as a remote writer does.
    std::thread writer([&] {
        std::ofstream link(fifo, std::ios::binary);
        link.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    });
    ReplayOptions options;
    options.path = fifo;
    const Outcome piped = Replay(options);
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.text;
    EXPECT_EQ(piped.text,
              "link.fifo: 70 frames, 0:01.7, 200 + 120 channels\n"
              "12 frames were dropped: the link was slower than the controller\n");
}

// A dropped link ends the stream inside a record: it is not damage, and every frame that came
// whole is there to be drawn.
TEST_F(ReplayStream, AStreamCutInsideARecordShowsEveryFrameBeforeIt) {
    std::size_t lastRecord = 0;
    std::vector<uint8_t> bytes = WriteRecording(Path("sent.dircd"), lastRecord);
    bytes.resize(bytes.size() - 5);
    ReplayOptions options;
    options.frame = kFrames - 1;
    options.snapshotPath = Path("cut.png");
    const Outcome cut = ReplayThroughAPipe(bytes, options);
    EXPECT_EQ(cut.status, 0) << cut.text;
    EXPECT_EQ(cut.text,
              "standard input: 69 frames, 0:01.7, 200 + 120 channels\n"
              "12 frames were dropped: the link was slower than the controller\n"
              "the stream ended inside a record (" +
                  std::to_string(lastRecord - 5) +
                  " bytes): every frame before it is shown\n"
                  "Frame 69 drawn to " +
                  Path("cut.png") + "\n");
}

// `ssh -t` puts a terminal between the programs, which makes every line feed CR LF. The replay
// gives up on the first bytes, while the writer is still there, rather than waiting for an end
// that a live stream may never reach.
TEST_F(ReplayStream, AStreamMangledByATerminalIsRefusedWhileItsWriterGoesOn) {
    std::size_t lastRecord = 0;
    const std::vector<uint8_t> bytes = WriteRecording(Path("sent.dircd"), lastRecord);
    std::vector<uint8_t> mangled;
    for (const uint8_t b : bytes) {
        if (b == 0x0A) mangled.push_back(0x0D);
        mangled.push_back(b);
    }
    test::BytePipe pipe;
    ASSERT_TRUE(pipe.IsOpen());
    std::promise<void> replayReturned;
    bool writerGaveUp = false;
    std::thread writer([&] {
        pipe.Write(mangled.data(), 16);
        // The end of the stream only comes once the replay has returned; a replay that waited
        // for it is told by the writer giving up.
        writerGaveUp = replayReturned.get_future().wait_for(60s) != std::future_status::ready;
        pipe.CloseWriting();
    });
    ReplayOptions options;
    options.path = "-";
    options.standardInput = pipe.ReadingEnd();
    const Outcome refused = Replay(options);
    replayReturned.set_value();
    writer.join();
    EXPECT_FALSE(writerGaveUp) << "the replay waited for the end of the stream";
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.text,
              "Cannot open the recording: standard input: not a recording as it arrived: its line "
              "ends were changed on the way (a terminal? run ssh without -t)\n");
}

}  // namespace
}  // namespace irtouch
