// Recording a headless capture, and playing it back both ways: drawn from the file without a
// window, and streamed by the simulated controller through the whole program. Each replay must
// draw exactly the pictures of the live run.

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QDir>
#include <QImage>

#include "sim/sim_bus.h"
#include "sim/sim_replay_options.h"
#include "viewer/app/command_line.h"
#include "viewer/app/headless_capture.h"
#include "viewer/app/headless_replay.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "tests/support/temp_folder.h"
#include "viewer/app/recording_dialogs.h"
#include "tests/support/memory_file.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

// Records simulated controller frames to a file, plays them back and compares status, printed
// text, pictures and stored bytes with the first run; it also checks the command line's recording
// options and the default recording path. Capture and Replay fill in options with the same 1280 by
// 800 screen and run the real entry points through Printed, which joins the returned status to the
// text written into a memory stream. A recording made by one step is the input of the next, in the
// fixture's own temporary folder. So the recording tests assert that the capture succeeded before
// they replay, cut or damage its file.
struct Outcome {
    int status;
    std::string text;
};

// Runs `body` with a stream and returns what it printed.
template <typename Body>
Outcome Printed(Body&& body) {
    test::MemoryFile memory;
    Outcome run;
    // The body has to finish before Take collects the text, since it writes into the same stream.
    run.status = body(memory.file);
    run.text = memory.Take();
    return run;
}

// Parses the simulator's option string, runs a capture of the given number of frames and returns
// its status and text. Tests that need no picture pass an empty snapshot name.
Outcome Capture(const std::string& simulate, uint64_t frames, const std::string& record,
            const std::string& snapshot) {
    sim::SimOptionsResult parsed = sim::LoadSimOptions(simulate);
    EXPECT_TRUE(parsed.options) << parsed.error;
    // EXPECT_TRUE records the failure but does not leave the function, so this return keeps the
    // next line from reading options that are not there. ASSERT_TRUE cannot stand here because it
    // needs a function that returns void.
    if (!parsed.options) return {2, parsed.error};
    sim::SimBus bus(*parsed.options);
    CaptureOptions options;
    options.frames = frames;
    options.recordPath = record;
    options.programVersion = "orvanta test";
    options.snapshotPath = snapshot;
    options.screenWidth = 1280;
    options.screenHeight = 800;
    // Time stands still: only the frames end the run.
    options.clock = {[] { return std::chrono::steady_clock::time_point{}; },
                     [](CaptureWake&) { std::this_thread::sleep_for(1ms); }};
    return Printed([&](std::FILE* out) { return RunHeadlessCapture(bus, nullptr, options, out); });
}

// Frames are counted from 1 here: in a recording of 30 frames, 30 is the last one.
Outcome Replay(const std::string& path, uint64_t frame, const std::string& snapshot) {
    ReplayOptions options;
    options.path = path;
    options.frame = frame;
    options.snapshotPath = snapshot;
    options.screenWidth = 1280;
    options.screenHeight = 800;
    return Printed([&](std::FILE* out) { return RunHeadlessReplay(options, out); });
}

// An empty part is found in every text, so an expected text proves something only when it is not
// empty.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RecordReplay : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return m_folder.File(name); }
    test::TempFolder m_folder;
};

TEST_F(RecordReplay, AReplayDrawsThePicturesOfTheLiveRun) {
    const std::string live = Path("live.dircd");
    const std::string livePicture = Path("live.png");
    const Outcome recorded = Capture("latency_us=0,channels=200x120", 30, live, livePicture);
    ASSERT_EQ(recorded.status, 0) << recorded.text;
    EXPECT_TRUE(Contains(recorded.text, "Recorded 30 frames to " + live)) << recorded.text;
    const QImage livePictureImage(QString::fromStdString(livePicture));
    // Two null images compare equal in Qt. Without this check the comparisons below could pass
    // with no picture loaded at all.
    ASSERT_FALSE(livePictureImage.isNull());

    // Drawn from the file: frame 30 is the live run's last picture, frame 1 its reference.
    const std::string filePicture = Path("file.png");
    const Outcome drawn = Replay(live, 30, filePicture);
    ASSERT_EQ(drawn.status, 0) << drawn.text;
    EXPECT_TRUE(Contains(drawn.text, ": 30 frames, ")) << drawn.text;
    EXPECT_TRUE(Contains(drawn.text, "200 + 120 channels")) << drawn.text;
    EXPECT_EQ(QImage(QString::fromStdString(filePicture)), livePictureImage);

    // Streamed by the simulated controller, recorded again: the same frames, the same picture.
    const std::string again = Path("again.dircd");
    const std::string simPicture = Path("sim.png");
    // No channel counts are given this time: the 200 + 120 expected below come from the recording
    // being played.
    const Outcome replayed = Capture("latency_us=0,signal=replay:" + live, 30, again, simPicture);
    ASSERT_EQ(replayed.status, 0) << replayed.text;
    EXPECT_TRUE(Contains(replayed.text, "200 + 120 channels")) << replayed.text;
    EXPECT_EQ(QImage(QString::fromStdString(simPicture)), livePictureImage);
    // Not the same picture as any frame's: the last frame differs from the first.
    const Outcome first1 = Replay(live, 1, Path("first.png"));
    ASSERT_EQ(first1.status, 0) << first1.text;
    EXPECT_NE(QImage(QString::fromStdString(Path("first.png"))), livePictureImage);
    // Equal pictures could still hide different data, so the two recordings are also compared byte
    // by byte.
    recording::RecordingReader first, second;
    ASSERT_TRUE(first.Open(live)) << first.Error();
    ASSERT_TRUE(second.Open(again)) << second.Error();
    ASSERT_EQ(second.FrameCount(), 30u);
    EXPECT_EQ(first.Header().deviceInfo, second.Header().deviceInfo);
    EXPECT_EQ(first.Header().programVersion, "orvanta test");
    uint8_t a[recording::kMaxFrameBytes], b[recording::kMaxFrameBytes];
    // The reader counts frames from 0 while Replay counts from 1, so k = 29 here is the frame
    // drawn as 30 above.
    for (std::size_t k = 0; k < 30; ++k) {
        ASSERT_TRUE(first.ReadFrame(k, a) && second.ReadFrame(k, b));
        // A frame holds one byte for each channel: 200 + 120 = 320.
        ASSERT_EQ(first.FrameLength(k), 320u);
        EXPECT_TRUE(std::equal(a, a + 320, b)) << "frame " << k;
    }
}

TEST_F(RecordReplay, ARecordingThatCannotBePlayedIsRefusedByName) {
    const std::string empty = Path("empty.dircd");
    {
        // The block ends the writer's life before the file is read. What remains is a recording
        // that was opened but never given a frame.
        recording::RecordingWriter writer;
        ASSERT_TRUE(writer.Open(empty, {}));
    }
    const std::string notOne = Path("not-one.dircd");
    std::FILE* f = std::fopen(notOne.c_str(), "wb");
    std::fputs("hello", f);
    std::fclose(f);
    const std::string small = Path("small.dircd");
    // Three frames of 20 + 12 = 32 channels. The cases below rest on these numbers: channels run
    // from 0 to 31, so 32 is the first one outside, and frame 4 is the first one missing.
    ASSERT_EQ(Capture("latency_us=0,channels=20x12", 3, small, "").status, 0);

    // Each expected text is only a part of the error, chosen to name the file or the option at
    // fault.
    const struct {
        std::string simulate, expected;
    } cases[] = {
        {"signal=replay:" + Path("missing.dircd"), "signal=replay: cannot play " +
                                                       Path("missing.dircd") + ": No such file"},
        {"signal=replay:" + notOne, notOne + ": not a recording"},
        {"signal=replay:" + empty, empty + ": the recording holds no frame"},
        {"channels=20x13,signal=replay:" + small, "channels=20x13 does not agree"},
        // The dead and weak channels are checked against the recording's counts, not the defaults.
        {"signal=replay:" + small + ",dead=32", "dead channel 32 is not in the frame, whose "
                                                "channels are 0 to 31"},
    };
    for (const auto& c : cases) {
        const sim::SimOptionsResult parsed = sim::LoadSimOptions(c.simulate);
        EXPECT_FALSE(parsed.options) << c.simulate;
        EXPECT_TRUE(Contains(parsed.error, c.expected)) << parsed.error;
    }
    // The counterpart of the 20x13 case: channel counts may be given beside a replay as long as
    // they equal the recorded ones.
    const sim::SimOptionsResult agreeing =
        sim::LoadSimOptions("channels=20x12,signal=replay:" + small);
    ASSERT_TRUE(agreeing.options) << agreeing.error;

    const Outcome missingFrame = Replay(small, 4, Path("x.png"));
    EXPECT_EQ(missingFrame.status, 1);
    EXPECT_TRUE(Contains(missingFrame.text, "There is no frame 4: the recording holds 3"))
        << missingFrame.text;
    // The same unreadable file as above, now opened by the headless replay instead of the
    // simulator's options, with the reason kept in the message.
    const Outcome refused = Replay(notOne, 1, Path("x.png"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.text, "Cannot open the recording: " + notOne + ": not a recording"))
        << refused.text;
}

TEST_F(RecordReplay, ACutRecordingStillPlaysAndSaysWhatWasLost) {
    const std::string path = Path("cut.dircd");
    ASSERT_EQ(Capture("latency_us=0,channels=20x12", 5, path, "").status, 0);
    recording::RecordingReader whole;
    ASSERT_TRUE(whole.Open(path));
    // A record ends in a four-byte CRC-32, so taking off three bytes leaves the fifth record
    // incomplete and the four before it whole.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(whole.FileSize() - 3)), 0);
    const Outcome cut = Replay(path, 4, Path("cut.png"));
    EXPECT_EQ(cut.status, 0) << cut.text;
    EXPECT_TRUE(Contains(cut.text, ": 4 frames, ")) << cut.text;
    EXPECT_TRUE(Contains(cut.text, "The file is cut short: its last ")) << cut.text;
}

// A damaged record does not refuse the recording: it plays up to the damage and says which record
// is damaged, where, and what is left out; damaged data inside a record is told as a warning.
TEST_F(RecordReplay, ADamagedRecordingStillPlaysUpToTheDamageAndSaysWhere) {
    const std::string path = Path("damaged.dircd");
    ASSERT_EQ(Capture("latency_us=0,channels=20x12", 5, path, "").status, 0);
    recording::RecordingReader whole;
    ASSERT_TRUE(whole.Open(path));
    // Kept for two uses: it is the byte at which the appended rubbish begins, and the length to
    // which the file is cut back afterwards.
    const uint64_t size = whole.FileSize();
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        // The text is 29 bytes long, as fputs writes no terminating zero, and its first byte
        // stands where a sixth record's kind would be. Hence the record number, offset and count
        // expected below.
        std::fputs("Rubbish after the last record", f);
        std::fclose(f);
    }
    const Outcome garbage = Replay(path, 5, Path("g.png"));
    EXPECT_EQ(garbage.status, 0) << garbage.text;
    EXPECT_TRUE(Contains(garbage.text, ": 5 frames, ")) << garbage.text;
    EXPECT_TRUE(Contains(garbage.text, "The file is damaged: frame record 6 at byte " +
                                           std::to_string(size) +
                                           " is damaged (unknown record kind); the 29 bytes "
                                           "from there on are left out"))
        << garbage.text;

    // The last record's CRC-32 spoilt as well: frame 5 cannot be drawn, frame 4 can.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    {
        // This mode changes bytes in place; "wb" would empty the file and "ab" would write only at
        // its end.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        std::fseek(f, -1, SEEK_END);
        const int last = std::fgetc(f);
        // Reading moved the position past the last byte, so it is set back to overwrite that byte.
        // C also requires a repositioning between a read and a write on the same stream.
        std::fseek(f, -1, SEEK_END);
        // Flipping one bit gives a different value whatever the byte was, for example 0x5A becomes
        // 0x5B, so the stored checksum can no longer match.
        std::fputc(last ^ 0x01, f);
        std::fclose(f);
    }
    const Outcome crc = Replay(path, 4, Path("c.png"));
    EXPECT_EQ(crc.status, 0) << crc.text;
    EXPECT_TRUE(Contains(crc.text, "Warning: " + path + ": frame record 5 at byte ")) << crc.text;
    // The warning does not stop frame 4 from being drawn, but asking for the damaged frame itself
    // fails.
    EXPECT_EQ(Replay(path, 5, Path("c5.png")).status, 1);
}

TEST(RecordReplayCommandLine, RecordAndReplayTakeTheirCompanionsAndRefuseTheRest) {
    const auto parsed = [](std::vector<std::string> args) { return ParseViewerCommandLine(args); };
    const auto ok = parsed({"--frames", "5", "--record", "r.dircd"});
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.options.recordPath, "r.dircd");
    // Both spellings of a value are covered, joined with an equals sign and as a separate
    // argument.
    const auto replay = parsed({"--replay", "r.dircd", "--frame=7", "--snapshot", "p.png"});
    EXPECT_EQ(replay.error, "");
    EXPECT_EQ(replay.options.replayPath, "r.dircd");
    EXPECT_EQ(replay.options.replayFrame, 7u);
    EXPECT_EQ(replay.options.snapshotPath, "p.png");
    // Without --frame the first frame is chosen.
    EXPECT_EQ(parsed({"--replay", "r.dircd"}).options.replayFrame, 1u);

    const struct {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"--record", "r.dircd"}, "--record needs --frames N"},
        {{"--frames", "5", "--record="}, "--record needs a file name"},
        {{"--frame", "3"}, "--frame needs --replay FILE"},
        {{"--replay", "r.dircd", "--frame", "0"}, "--frame needs a whole number of at least 1"},
        {{"--replay", "r.dircd", "--frames", "3"}, "does not go with --frames"},
        {{"--snapshot", "p.png"}, "--snapshot needs --frames N or --replay FILE"},
    };
    // Each list of arguments breaks one rule, so the error found can be tied to that rule.
    for (const auto& c : refused) {
        const std::string error = parsed(c.args).error;
        EXPECT_TRUE(Contains(error, c.error)) << error;
    }
}

// The suggested recording and the folder Open starts in: the documents folder where it exists,
// the home folder otherwise (a dialog started in a folder that is not there takes its name for a
// file name).
TEST(RecordingDialogs, TheDefaultPathIsInAFolderThatExists) {
    const test::TempFolder home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path()));
    // On Linux, Qt looks up the documents folder in user-dirs.dirs under this folder, or under
    // .config in the home folder when it is unset. Left set, it could lead away from the temporary
    // home.
    qunsetenv("XDG_CONFIG_HOME");
    if (QDir::homePath() != QDir(QString::fromStdString(home.Path())).path()) {
        qputenv("HOME", oldHome);
        GTEST_SKIP() << "this system's home folder is not the HOME variable's";
    }
    // The temporary home is still empty here, so the path falls back to it; once Documents is
    // created, the same call must choose that folder.
    EXPECT_EQ(DefaultRecordingPath().toStdString(), home.File("Diagnose.dircd"));
    std::filesystem::create_directory(home.File("Documents"));
    EXPECT_EQ(DefaultRecordingPath().toStdString(), home.File("Documents/Diagnose.dircd"));
    qputenv("HOME", oldHome);
    // qgetenv returns a null array for a variable that was not set, which differs from one set to
    // nothing. The check restores the unset state rather than leaving an empty value behind.
    if (oldConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

}  // namespace
}  // namespace irtouch
