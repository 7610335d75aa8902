// REC, Open, Play, L-Frame, N-Frame and the trackbar of the viewer's window, headless
// (offscreen platform), with the file dialogs answered by the test and Play's clock moved by it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/orvanta_dlg.h"
#include "viewer/app/recording_dialogs.h"
#include "viewer/app/signal_view.h"
#include "viewer/display/signal_grid_renderer.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "tests/recording/recording_support.h"
#include "tests/support/temp_folder.h"
#ifndef _WIN32
#include "tests/support/child_program.h"
#endif

namespace irtouch {
namespace {

using namespace std::chrono_literals;

class RecordingMessages final : public MessageBoxes {
public:
    std::vector<QString> shown;
    void Show(QWidget*, const QString& text, const QString&) override { shown.push_back(text); }
};

// Answers the file dialogs with what the test put in; remembers what it was offered.
class AnsweringDialogs final : public RecordingDialogs {
public:
    QString saveAnswer, openAnswer, suggested;
    int asked = 0;
    std::function<void()> whileSaveIsOpen;  // what happens while the user chooses a file
    QString SaveRecording(QWidget*, const QString& s) override {
        ++asked;
        suggested = s;
        if (whileSaveIsOpen) whileSaveIsOpen();
        return saveAnswer;
    }
    QString OpenRecording(QWidget*, const QString&) override {
        ++asked;
        return openAnswer;
    }
};

// A path in a folder of this program's own, which goes when the program ends.
std::string TempPath(const std::string& name) {
    static const irtouch::test::TempFolder folder;
    static int serial = 0;
    return folder.File(std::to_string(++serial) + "-" + name);
}

struct Window {
    explicit Window(std::vector<sim::Fault> faults = {}) {
        sim::ControllerOptions o;
        o.latencyUs = 0;
        o.channelsA = 40;
        o.channelsB = 24;
        o.faults = std::move(faults);
        bus.AddController(o);
        ViewerEnvironment env;
        env.platform = &bus;
        env.lister = &lister;
        env.messages = &messages;
        env.files = &files;
        env.programVersion = "orvanta test";
        dialog = std::make_unique<COrvantaDlg>(env);
        dialog->resize(1920, 1010);
        dialog->show();
        dialog->SetExitWait(50ms);
        dialog->SetReplayClock([this] { return nowMs; });
    }
    ~Window() {
        dialog.reset();
        for (const std::string& f : files_) std::remove(f.c_str());
    }
    QString Status() const {
        return static_cast<QLabel*>(dialog->Control(IDC_STATUS))->text();
    }
    void Click(int id) { static_cast<QAbstractButton*>(dialog->Control(id))->click(); }
    QSlider* Trackbar() { return static_cast<QSlider*>(dialog->Control(IDC_TRACKBAR)); }
    QCheckBox* Check(int id) { return static_cast<QCheckBox*>(dialog->Control(id)); }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(dialog->Control(id)); }
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, static_cast<int>(std::chrono::milliseconds(30s).count()));
    }
    std::string File(const std::string& name) {
        files_.push_back(TempPath(name));
        return files_.back();
    }
    // The picture the window must show for `frame` against `reference` with `info`.
    QImage Expected(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& reference,
                    const DeviceInfo& info) {
        FrameBuffer f{}, r{};
        std::copy(frame.begin(), frame.end(), f.begin());
        std::copy(reference.begin(), reference.end(), r.begin());
        SignalGridRenderer renderer;
        EXPECT_TRUE(renderer.Render(kFullScale, f, r, info, dialog->Display().Load(),
                                    dialog->width(), dialog->height()));
        return renderer.Image();
    }

    sim::SimBus bus;
    sim::SimDeviceLister lister{bus};
    RecordingMessages messages;
    AnsweringDialogs files;
    int64_t nowMs = 0;
    std::unique_ptr<COrvantaDlg> dialog;
    std::vector<std::string> files_;
};

DeviceInfo Info(uint8_t absValue) {
    DeviceInfo info;
    info.setChannelsA(40);
    info.setChannelsB(24);
    info[DeviceInfo::kAbsOn] = 1;
    info[DeviceInfo::kAbsValue] = absValue;
    return info;
}

// Six frames, 100 ms apart, the ABS threshold changed from frame 4 on; every frame has one
// channel shadowed, a different one each time.
struct Sample {
    std::vector<std::vector<uint8_t>> frames;
    std::string path;
};

Sample WriteSample(Window& w) {
    Sample s;
    s.path = w.File("sample.dircd");
    recording::RecordingWriter writer;
    recording::RecordingHeader header;
    header.deviceInfo = Info(100).bytes;
    EXPECT_TRUE(writer.Open(s.path, header));
    for (uint32_t n = 0; n < 6; ++n) {
        std::vector<uint8_t> frame(64, 200);
        frame[n * 7] = 30;
        EXPECT_TRUE(writer.Append(n * 100, frame.data(), frame.size(), Info(n < 3 ? 100 : 50).bytes));
        s.frames.push_back(frame);
    }
    return s;
}

// The sample, opened in the window through Open.
Sample OpenSample(Window& w) {
    Sample s = WriteSample(w);
    w.files.openAnswer = QString::fromStdString(s.path);
    w.Click(IDC_OPEN);
    return s;
}

TEST(ReplayWindow, OpenStepAndTrackbarShowEachFrameWithItsDeviceInformation) {
    Window w;
    const Sample s = OpenSample(w);
    ASSERT_TRUE(w.dialog->Replay().IsOpen()) << w.messages.shown.size();
    const QString name = QString::fromStdString(std::filesystem::path(s.path).filename().string());
    EXPECT_EQ(w.Status(), name + ": 6 frames, 0:00.5, 40 + 24 channels; frame 1 at 0:00.0");
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[0], s.frames[0], Info(100)));
    EXPECT_TRUE(w.Check(IDC_ABS)->isChecked()) << "the recorded device information fills the controls";
    EXPECT_EQ(w.Edit(IDC_ABS_VALUE)->text(), "100");
    EXPECT_TRUE(w.dialog->Control(IDC_ABS_VALUE)->isEnabled());
    EXPECT_EQ(w.Trackbar()->maximum(), 5);
    EXPECT_EQ(w.Trackbar()->value(), 0);

    w.Click(IDC_N_FRAME);
    EXPECT_EQ(w.dialog->Replay().Index(), 1u);
    EXPECT_EQ(w.Trackbar()->value(), 1);
    EXPECT_TRUE(w.Status().endsWith("; frame 2 at 0:00.1")) << w.Status().toStdString();
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[1], s.frames[0], Info(100)));
    w.Click(IDC_L_FRAME);
    w.Click(IDC_L_FRAME);
    EXPECT_EQ(w.dialog->Replay().Index(), 0u) << "L-Frame stops at the first frame";

    // The trackbar seeks; the device information recorded with frame 4 takes effect there.
    w.Trackbar()->setValue(4);
    EXPECT_EQ(w.dialog->Replay().Index(), 4u);
    EXPECT_EQ(w.Edit(IDC_ABS_VALUE)->text(), "50");
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[4], s.frames[0], Info(50)));
    w.Click(IDC_N_FRAME);
    w.Click(IDC_N_FRAME);
    EXPECT_EQ(w.dialog->Replay().Index(), 5u) << "N-Frame stops at the last frame";

    // The settings act on the replayed frame: a new ABS threshold draws it again.
    const QImage before = w.dialog->LatestPicture();
    w.Edit(IDC_ABS_VALUE)->setText("220");
    const DeviceInfo changed = w.dialog->Context().deviceInfo.Load();
    EXPECT_EQ(changed[DeviceInfo::kAbsValue], 220);
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[5], s.frames[0], changed));
    EXPECT_NE(w.dialog->LatestPicture(), before);
    // After Refresh the next frame shown is the reference.
    w.Click(IDC_REFRESH);
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[5], s.frames[5], changed));
}

// Collects the regions the signal view paints.
class ViewPaints final : public QObject {
public:
    explicit ViewPaints(QWidget* view) { view->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A step to a frame in which two channels changed repaints the signal view around their two
// bars and nowhere else; the picture it shows is still the whole frame.
TEST(ReplayWindow, AStepRepaintsOnlyTheBarsThatChanged) {
    Window w;
    const Sample s = OpenSample(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dialog.get()));
    QWidget* view = w.dialog->View();
    ASSERT_TRUE(w.WaitFor([&] { return !view->visibleRegion().isEmpty(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    ViewPaints paints(view);
    w.Click(IDC_N_FRAME);  // frame 2: channel 0 comes back up, channel 7 drops
    ASSERT_TRUE(w.WaitFor([&] { return !paints.regions.empty(); }));
    QRegion painted;
    for (const QRegion& r : paints.regions) painted += r;
    // Channels 0 and 7 sit in the first and eighth cells of row 1 (10 pixels each); their bars,
    // reference marks and pens reach at most a cell beyond, and no higher than the row.
    EXPECT_TRUE(QRect(0, 0, 100, 130).contains(painted.boundingRect()))
        << painted.boundingRect().x() << "," << painted.boundingRect().y() << " "
        << painted.boundingRect().width() << "x" << painted.boundingRect().height();
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[1], s.frames[0], Info(100)));
}

TEST(ReplayWindow, PlayKeepsTheRecordedPaceAndPressingItAgainPauses) {
    Window w;
    const Sample s = OpenSample(w);
    w.Click(IDC_PLAY);
    EXPECT_TRUE(w.dialog->Replay().Playing());
    EXPECT_TRUE(w.Status().endsWith(", playing"));
    w.nowMs = 99;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 0u) << "frame 2 is due at 100 ms";
    w.nowMs = 250;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 2u);
    EXPECT_EQ(w.Trackbar()->value(), 2);
    EXPECT_EQ(w.dialog->LatestPicture(), w.Expected(s.frames[2], s.frames[0], Info(100)));

    w.Click(IDC_PLAY);  // pause
    EXPECT_FALSE(w.dialog->Replay().Playing());
    w.nowMs = 1000;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 2u);

    w.Click(IDC_PLAY);  // on from frame 3, its pace counted from now
    w.nowMs = 1099;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 2u);
    w.nowMs = 1100;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 3u);
    w.nowMs = 5000;
    w.dialog->OnPlayTick();
    EXPECT_EQ(w.dialog->Replay().Index(), 5u);
    EXPECT_FALSE(w.dialog->Replay().Playing()) << "playing ends at the last frame";
    EXPECT_FALSE(w.Status().endsWith(", playing"));
}

// Play stays down while the recording plays, and comes up when it pauses or reaches the end.
TEST(ReplayWindow, PlayIsShownPressedWhilePlaying) {
    Window w;
    const Sample s = WriteSample(w);
    w.files.openAnswer = QString::fromStdString(s.path);
    auto* play = static_cast<QAbstractButton*>(w.dialog->Control(IDC_PLAY));
    w.Click(IDC_OPEN);
    EXPECT_FALSE(play->isChecked());
    w.Click(IDC_PLAY);
    EXPECT_TRUE(play->isChecked());
    w.Click(IDC_PLAY);  // pause
    EXPECT_FALSE(play->isChecked());
    w.Click(IDC_PLAY);
    w.nowMs = 5000;
    w.dialog->OnPlayTick();
    EXPECT_FALSE(w.dialog->Replay().Playing());
    EXPECT_FALSE(play->isChecked()) << "the end of the recording lets Play up";
    w.Click(IDC_PLAY);
    w.Click(IDC_N_FRAME);  // a step pauses
    EXPECT_FALSE(play->isChecked());
}

// Without a recording Play, L-Frame and N-Frame do nothing but say what they need, and Play
// does not stay down.
TEST(ReplayWindow, PlayAndTheFrameStepsAskForARecordingFirst) {
    for (int id : {IDC_PLAY, IDC_L_FRAME, IDC_N_FRAME}) {
        Window w;
        const QString before = w.Status();
        w.Click(id);
        EXPECT_EQ(w.Status(),
                  "Play, L-Frame and N-Frame show a recording: press Open to choose one first.")
            << id << " after " << before.toStdString();
        EXPECT_FALSE(static_cast<QAbstractButton*>(w.dialog->Control(IDC_PLAY))->isChecked());
    }
}

TEST(ReplayWindow, OpenRefusesABadFileAndWaitsWhileStreamingStartLeavesReplay) {
    Window w;
    const std::string bad = w.File("bad.dircd");
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("not a recording", f);
    std::fclose(f);
    w.files.openAnswer = QString::fromStdString(bad);
    w.Click(IDC_OPEN);
    EXPECT_FALSE(w.dialog->Replay().IsOpen());
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_TRUE(w.messages.shown[0].startsWith("Cannot open the recording: " +
                                               QString::fromStdString(bad) + ": not a recording"));

    const Sample s = OpenSample(w);
    ASSERT_TRUE(w.dialog->Replay().IsOpen());
    w.Click(IDC_START);
    EXPECT_FALSE(w.dialog->Replay().IsOpen()) << "Start goes back to the controller";
    EXPECT_EQ(w.Status(), kTextBaseSignal);
    ASSERT_TRUE(w.WaitFor([&] { return w.dialog->Context().statistics.framesDrawn.load() >= 2; }));
    const int asked = w.files.asked;
    w.Click(IDC_OPEN);
    EXPECT_EQ(w.files.asked, asked) << "no file is asked for while streaming";
    EXPECT_TRUE(w.messages.shown.back().contains("press Pause first"));
    w.Click(IDC_PAUSE);
}

TEST(ReplayWindow, RecTickedAndUntickedDuringStreamingRecordsTheFramesBetween) {
    Window w;
    // Ticked while nothing streams, REC only takes its tick and says when it will record.
    w.Check(IDC_REC)->click();
    EXPECT_EQ(w.files.asked, 0);
    EXPECT_TRUE(w.Check(IDC_REC)->isChecked());
    EXPECT_EQ(w.Status(),
              "Nothing is streaming: the recording begins with the first frame after Start.");
    w.Check(IDC_REC)->click();

    w.Click(IDC_START);
    ASSERT_TRUE(w.WaitFor([&] { return w.dialog->Context().statistics.framesDrawn.load() >= 1; }));
    // A dialog the user cancels records nothing.
    w.Check(IDC_REC)->click();
    EXPECT_EQ(w.files.suggested.section('/', -1), "Diagnose.dircd");
    EXPECT_FALSE(w.Check(IDC_REC)->isChecked());
    EXPECT_FALSE(w.dialog->Recorder().Recording());

    const std::string path = w.File("rec.dircd");
    w.files.saveAnswer = QString::fromStdString(path);
    w.Check(IDC_REC)->click();
    ASSERT_TRUE(w.dialog->Recorder().Recording());
    ASSERT_TRUE(w.WaitFor([&] { return w.dialog->Recorder().FramesWritten() >= 5; }));
    w.Check(IDC_REC)->click();
    EXPECT_FALSE(w.dialog->Recorder().Recording());
    const uint64_t written = w.dialog->Recorder().FramesWritten();
    // The simulated controller answers at once, faster than a disk may take the frames; those
    // it could not take are counted after the path.
    QString said = QString("Recorded %1 frames to %2").arg(written).arg(w.files.saveAnswer);
    if (const uint64_t dropped = w.dialog->Recorder().FramesDropped(); dropped != 0)
        said += QString(" (%1 frames left out: the disk fell behind)").arg(dropped);
    EXPECT_EQ(w.Status(), said);

    recording::RecordingReader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error();
    EXPECT_EQ(reader.FrameCount(), written);
    EXPECT_EQ(reader.LostBytes(), 0u);
    EXPECT_EQ(reader.Header().programVersion, "orvanta test");
    EXPECT_EQ(reader.DeviceInfoAt(0), w.dialog->Context().deviceInfo.Load().bytes);
    EXPECT_EQ(reader.FrameLength(0), 64u);

    // Streaming that ends (Pause) ends the recording and unticks REC.
    w.Check(IDC_REC)->click();
    ASSERT_TRUE(w.dialog->Recorder().Recording());
    w.Click(IDC_PAUSE);
    EXPECT_FALSE(w.dialog->Recorder().Recording());
    EXPECT_FALSE(w.Check(IDC_REC)->isChecked());
    EXPECT_TRUE(w.dialog->Acquisition_().WaitForWorker(30s));
}

// Streaming that ends by itself (Auto Stop) before REC, or while its file is being chosen, or
// before the first frame leaves no file behind, and the status line says why.
TEST(ReplayWindow, RecWithoutFramesToRecordSaysSoAndLeavesNoFile) {
    {
        Window w;
        w.Check(IDC_AUTO_STOP)->click();
        w.Edit(IDC_AUTO_STOP_LIMIT)->setText("2");
        w.Click(IDC_START);
        ASSERT_TRUE(w.WaitFor([&] { return !w.dialog->Acquisition_().WorkerRunning(); }))
            << "Auto Stop ends streaming";
        w.Check(IDC_REC)->click();
        EXPECT_EQ(w.files.asked, 0);
        EXPECT_FALSE(w.dialog->Recorder().Recording());
        EXPECT_TRUE(w.Status().startsWith("Nothing is streaming")) << w.Status().toStdString();
    }
    {
        Window w;
        w.Click(IDC_START);
        ASSERT_TRUE(w.WaitFor([&] { return w.dialog->Context().statistics.framesDrawn.load() >= 1; }));
        const std::string path = w.File("late.dircd");
        w.files.saveAnswer = QString::fromStdString(path);
        w.files.whileSaveIsOpen = [&] {
            w.dialog->OnPause();
            ASSERT_TRUE(w.dialog->Acquisition_().WaitForWorker(30s));
        };
        w.Check(IDC_REC)->click();
        EXPECT_FALSE(w.dialog->Recorder().Recording());
        EXPECT_FALSE(w.Check(IDC_REC)->isChecked());
        EXPECT_EQ(w.Status(), "Streaming ended while the file was chosen: nothing was recorded.");
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file is made";
    }
    {
        // The controller answers Start's hello but none of the worker's greetings: streaming
        // runs, and no frame can arrive however fast or slow the machine is.
        std::vector<sim::Fault> silent;
        for (uint64_t n = 2; n <= 200; ++n) silent.push_back({sim::FaultKind::NoReply, n});
        Window w(silent);
        w.Click(IDC_START);
        ASSERT_TRUE(w.dialog->Acquisition_().WorkerRunning());
        const std::string path = w.File("empty.dircd");
        w.files.saveAnswer = QString::fromStdString(path);
        w.Check(IDC_REC)->click();
        ASSERT_TRUE(w.dialog->Recorder().Recording());
        w.Click(IDC_PAUSE);
        EXPECT_EQ(w.dialog->Recorder().FramesWritten(), 0u);
        EXPECT_FALSE(w.Check(IDC_REC)->isChecked());
        EXPECT_EQ(w.Status(), "Nothing was recorded: streaming ended before the first frame, "
                              "and no file was kept.");
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the empty recording is removed";
    }
}

// Where each record of a recording ends, after its header, walked by their fixed parts.
[[maybe_unused]] std::vector<std::size_t> RecordEnds(const std::vector<uint8_t>& bytes) {
    using namespace recording;
    std::vector<std::size_t> ends;
    std::size_t at = GetU16(&bytes[kHeaderLengthAt]);
    ends.push_back(at);
    while (at + kRecordHeadSize <= bytes.size()) {
        at += kRecordHeadSize + ((bytes[at + 1] & kFlagDeviceInfo) != 0 ? kDeviceInfoSize : 0) +
              GetU16(&bytes[at + 8]) + kRecordCrcSize;
        ends.push_back(at);
    }
    return ends;
}

// A recording shown as it arrives through a named pipe: live, the newest frame as it comes;
// held by Pause while the stream goes on being read; back to live with Play; the frames dropped
// on the way said; and a stream cut inside a record said as such, every frame before it kept.
TEST(ReplayWindow, AFollowedRecordingIsLiveHeldAndItsEndSaid) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipes in this system's file system";
#else
    Window w;
    // The stream: a header, ten frames, and before the eighth a gap record of 12 dropped.
    const std::string made = w.File("followed.dircd");
    {
        recording::RecordingWriter writer;
        recording::RecordingHeader header;
        header.channelsA = 40;
        header.channelsB = 24;
        header.deviceInfo = recording::test::InfoWithChannels(40, 24);
        ASSERT_TRUE(writer.Open(made, header)) << writer.Error();
        for (uint32_t n = 0; n < 10; ++n) {
            if (n == 7) {
                ASSERT_TRUE(writer.AppendGap(n * 25, 12));
            }
            const std::vector<uint8_t> frame = recording::test::SensorFrame(64, n);
            ASSERT_TRUE(writer.Append(n * 25, frame.data(), frame.size(), header.deviceInfo));
        }
        ASSERT_TRUE(writer.Close());
    }
    const std::vector<uint8_t> bytes = recording::test::ReadAll(made);
    const std::vector<std::size_t> ends = RecordEnds(bytes);  // header, frames 1-7, gap, 8-10
    ASSERT_EQ(ends.size(), 12u);
    const std::string pipePath = w.File("follow.fifo");
    ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
    w.dialog->Follow(QString::fromStdString(pipePath));
    EXPECT_TRUE(w.Status().startsWith("waiting for the recording from ")) << w.Status().toStdString();
    const int pipe = ::open(pipePath.c_str(), O_WRONLY);  // once the window reads it
    ASSERT_GE(pipe, 0);
    std::size_t sent = 0;
    const auto send = [&](std::size_t upTo) {
        ASSERT_EQ(::write(pipe, bytes.data() + sent, upTo - sent), ssize_t(upTo - sent));
        sent = upTo;
    };
    const ReplayPlayer& player = w.dialog->Replay();

    send(ends[5]);  // the header and five frames
    ASSERT_TRUE(w.WaitFor([&] { return player.Count() == 5; }));
    EXPECT_TRUE(player.Live());
    EXPECT_EQ(player.Index(), 4u);
    EXPECT_EQ(w.Trackbar()->maximum(), 4);
    EXPECT_TRUE(w.Status().startsWith("live from " + QString::fromStdString(pipePath) +
                                      ": 5 frames, the newest "))
        << w.Status().toStdString();

    w.Click(IDC_PAUSE);
    send(ends[9]);  // two frames more, the gap, and the frame after it
    ASSERT_TRUE(w.WaitFor([&] { return player.Count() == 8; }));
    EXPECT_EQ(player.Index(), 4u) << "held";
    EXPECT_EQ(w.Trackbar()->maximum(), 7);
    EXPECT_TRUE(w.Status().contains("held: Play returns to live")) << w.Status().toStdString();
    EXPECT_TRUE(w.Status().endsWith("; 12 frames dropped: the link is slower than the controller"))
        << w.Status().toStdString();
    w.Click(IDC_N_FRAME);
    EXPECT_EQ(player.Index(), 5u) << "stepping through what has come";

    w.Click(IDC_PLAY);
    EXPECT_TRUE(player.Live());
    EXPECT_EQ(player.Index(), 7u);

    send(bytes.size() - 9);  // all but the last 9 bytes of the last frame's record
    ::close(pipe);
    ASSERT_TRUE(w.WaitFor([&] { return w.Status().contains("ended"); }));
    EXPECT_EQ(player.Count(), 9u);
    EXPECT_EQ(player.Index(), 8u);
    const std::size_t cut = ends[11] - ends[10] - 9;
    EXPECT_TRUE(w.Status().endsWith(QString("; the stream ended inside a record (%1 bytes): every "
                                            "frame before it is shown")
                                        .arg(cut)))
        << w.Status().toStdString();
    EXPECT_TRUE(w.messages.shown.empty());
#endif
}


#ifndef _WIN32
// The link between a real sender (`orvanta --record -`) and the following window, as ssh stands
// between them: it copies what the sender writes into the named pipe the window follows, keeps
// what it copied, and reads nothing until it is let go, as a stalled link.
class Link {
public:
    Link(int from, std::string to, bool held = false)
        : m_from(from), m_to(std::move(to)), m_held(held) {
        m_thread = std::thread([this] { Run(); });
    }
    ~Link() {
        LetGo();
        m_thread.join();
    }
    void LetGo() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // What the sender wrote, once it has closed its end.
    std::vector<uint8_t> Sent() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended; });
        return m_sent;
    }

private:
    void Run() {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_held; });
        }
        const int to = ::open(m_to.c_str(), O_WRONLY | O_CLOEXEC);  // once the window reads it
        std::vector<uint8_t> sent;
        uint8_t buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_from, buffer, sizeof buffer);
            if (got <= 0) break;
            sent.insert(sent.end(), buffer, buffer + got);
            for (ssize_t put = 0; put < got && to >= 0;) {
                const ssize_t n = ::write(to, buffer + put, static_cast<std::size_t>(got - put));
                if (n <= 0) break;
                put += n;
            }
        }
        if (to >= 0) ::close(to);
        std::lock_guard lock(m_mutex);
        m_sent = std::move(sent);
        m_ended = true;
        m_changed.notify_all();
    }

    int m_from;
    std::string m_to;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held;
    bool m_ended = false;
    std::vector<uint8_t> m_sent;
    std::thread m_thread;
};

// Every frame the window holds is the frame the sender sent at that place, at its time.
void ExpectTheSendersFrames(Window& w, const std::vector<uint8_t>& sent) {
    recording::RecordingReader reader;
    ASSERT_TRUE(reader.OpenBytes(sent, "sent")) << reader.Error();
    // Read through the window's own player, which only the window moves otherwise; the stream
    // has ended, so nothing else moves it now.
    ReplayPlayer& player = const_cast<ReplayPlayer&>(w.dialog->Replay());
    ASSERT_EQ(player.Count(), reader.FrameCount());
    EXPECT_EQ(player.Reader().Header().startTimeMs, reader.Header().startTimeMs);
    FrameBuffer expected{};
    for (std::size_t i = 0; i < reader.FrameCount(); ++i) {
        ASSERT_TRUE(reader.ReadFrame(i, expected.data())) << reader.Error();
        player.Seek(i, 0);
        FrameBuffer held{};
        ASSERT_TRUE(player.ReadCurrent(held)) << player.Error();
        ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + reader.FrameLength(i), held.begin()))
            << "frame " << i;
        ASSERT_EQ(player.Reader().FrameTimeMs(i), reader.FrameTimeMs(i)) << "frame " << i;
    }
}

// `orvanta --simulate --frames N --record -` into `orvanta --follow`: the window shows the
// stream live as it comes, and at its end holds every frame the sender sent.
TEST(LiveStream, TheFollowingWindowHoldsEveryFrameTheSenderSent) {
    Window w;
    const std::string fifo = w.File("link.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::ChildProgram sender({ORVANTA_PROGRAM, "--simulate", "--frames", "120", "--record", "-"});
    ASSERT_TRUE(sender.Started());
    w.dialog->Follow(QString::fromStdString(fifo));
    Link link(sender.Output(), fifo);
    const ReplayPlayer& player = w.dialog->Replay();
    ASSERT_TRUE(w.WaitFor([&] { return player.Count() >= 10; }));
    EXPECT_TRUE(player.Live());
    EXPECT_TRUE(w.Status().startsWith("live from ")) << w.Status().toStdString();
    ASSERT_TRUE(w.WaitFor([&] { return w.Status().contains("ended"); })) << w.Status().toStdString();
    EXPECT_EQ(sender.Wait(), 0) << sender.AllLines();
    EXPECT_EQ(player.Count(), 120u);
    EXPECT_EQ(player.Index(), 119u) << "the newest frame is shown";
    EXPECT_EQ(player.Reader().DroppedFrames(), 0u);
    EXPECT_TRUE(w.Status().startsWith("followed " + QString::fromStdString(fifo) +
                                      ": 120 frames; frame 120 at "))
        << w.Status().toStdString();
    EXPECT_TRUE(w.Status().endsWith("; the stream has ended")) << w.Status().toStdString();
    ExpectTheSendersFrames(w, link.Sent());
    EXPECT_TRUE(w.messages.shown.empty());
}

// A link that takes nothing for five seconds while the sender streams: the sender's worker goes on
// drawing the controller's frames (it never waits for the link: the frames it cannot send are
// dropped whole, which it would not do if it waited), says how many it dropped, and the window
// says the same number once the link takes up again, and holds every frame that came, each as it
// was sent.
TEST(LiveStream, AStalledLinkCostsTheSenderNoFrameAndTheDropsAreSaid) {
    Window w;
    const std::string fifo = w.File("link.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kFrames = 400;  // ten seconds of a controller's frames
    test::ChildProgram sender({ORVANTA_PROGRAM, "--simulate", "--frames", std::to_string(kFrames),
                               "--record", "-"});
    ASSERT_TRUE(sender.Started());
    w.dialog->Follow(QString::fromStdString(fifo));
    Link link(sender.Output(), fifo, /*held=*/true);  // nothing read: the pipe fills, then the queue
    // The sender's progress lines come once a second while it streams: five of them are five
    // seconds of frames drawn with the link taking nothing.
    const auto progress = [](const std::string& l) { return l.rfind("frames/s ", 0) == 0; };
    ASSERT_EQ(sender.WaitForLines(progress, 5), 5u) << sender.AllLines();
    link.LetGo();
    EXPECT_EQ(sender.Wait(), 0) << sender.AllLines();
    const std::string all = std::to_string(kFrames) + " frames";
    EXPECT_FALSE(sender.WaitForLine([&](const std::string& l) { return l == all; }).empty())
        << "every frame drawn\n"
        << sender.AllLines();

    const std::string said = sender.WaitForLine([](const std::string& l) {
        return l.find(" frames dropped: the link is slower than the controller") != std::string::npos;
    });
    ASSERT_FALSE(said.empty()) << sender.AllLines();
    const unsigned long long dropped = std::stoull(said);
    EXPECT_GT(dropped, 0u);
    const ReplayPlayer& player = w.dialog->Replay();
    ASSERT_TRUE(w.WaitFor([&] { return w.Status().contains("ended"); })) << w.Status().toStdString();
    EXPECT_EQ(player.Count() + dropped, unsigned(kFrames)) << sender.AllLines();
    EXPECT_EQ(player.Reader().DroppedFrames(), dropped);
    EXPECT_TRUE(w.Status().endsWith(QString("; %1 frames dropped: the link is slower than the "
                                            "controller; the stream has ended")
                                        .arg(dropped)))
        << w.Status().toStdString();
    ExpectTheSendersFrames(w, link.Sent());
}
#endif

}  // namespace
}  // namespace irtouch
