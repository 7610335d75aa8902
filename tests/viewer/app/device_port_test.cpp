// --device narrows everything to the controller at one port, the device watcher included: with
// two simulated controllers, the other one leaving and coming back disturbs neither the window
// nor the headless capture, streaming and recording on the first.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "composition/backend.h"
#include "recording/recording_reader.h"
#include "viewer/app/device_change.h"
#include "viewer/app/headless_capture.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/orvanta_dlg.h"
#include "viewer/app/recording_dialogs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/memory_file.h"

namespace irtouch {
namespace {

// The first streams at a real controller's pace, so that the window's Auto Stop (after 2800
// frames) stays far off while the test runs.
constexpr const char* kTwoControllers =
    "port=1-1,signal=ramp,channels=40x24;port=1-2,latency_us=0";
constexpr std::size_t kOther = 1;  // the bus index of the controller at 1-2

std::unique_ptr<Backend> AtFirstPort() {
    BackendOptions options;
    options.simulate = true;
    options.simulateOptions = kTwoControllers;
    options.device = "1-1";
    std::string error;
    std::unique_ptr<Backend> backend = Backend::Create(options, error);
    EXPECT_TRUE(backend) << error;
    return backend;
}

class SilentMessages final : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text, const QString&) override {
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
    }
};

class RecordTo final : public RecordingDialogs {
public:
    explicit RecordTo(std::string path) : m_path(std::move(path)) {}
    QString SaveRecording(QWidget*, const QString&) override {
        return QString::fromStdString(m_path);
    }
    QString OpenRecording(QWidget*, const QString&) override { return {}; }

private:
    std::string m_path;
};

uint64_t RecordedFrames(const std::string& path) {
    recording::RecordingReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.Error();
    return reader.FrameCount();
}

TEST(DevicePort, TheOtherControllerComingAndGoingLeavesTheWindowStreamingAndRecording) {
    const test::TempFolder folder;
    const std::string recordPath = folder.File("window.dircd");
    const std::unique_ptr<Backend> backend = AtFirstPort();
    ASSERT_TRUE(backend);
    const std::unique_ptr<DeviceWatcher> watcher = backend->MakeWatcher();
    SilentMessages messages;
    RecordTo files(recordPath);
    ViewerEnvironment env;
    env.platform = &backend->Platform();
    env.lister = &backend->Lister();
    env.watcher = watcher.get();
    env.messages = &messages;
    env.files = &files;
    COrvantaDlg dialog(env);
    const auto control = [&](int id) { return dialog.Control(id); };
    const auto status = [&] {
        return static_cast<QLabel*>(control(IDC_STATUS))->text().toStdString();
    };
    const auto drawn = [&] { return dialog.Context().statistics.framesDrawn.load(); };
    const auto waitForFrames = [&](uint64_t n) {
        return QTest::qWaitFor([&] { return drawn() >= n; }, 30000);
    };

    static_cast<QPushButton*>(control(IDC_START))->click();
    ASSERT_TRUE(waitForFrames(3));
    static_cast<QCheckBox*>(control(IDC_REC))->click();
    ASSERT_TRUE(static_cast<QCheckBox*>(control(IDC_REC))->isChecked());
    // A frame being drawn at the click was offered before the recording began and is counted
    // after it: the frames counted from the second one after the click on were all offered to it.
    ASSERT_TRUE(waitForFrames(drawn() + 2));
    const uint64_t beforeLeaving = drawn();

    sim::SimBus& bus = *backend->Bus();
    for (const bool comingBack : {false, true}) {
        SCOPED_TRACE(comingBack ? "the other controller returns" : "the other controller leaves");
        ASSERT_TRUE(comingBack ? bus.Attach(kOther) : bus.Detach(kOther));
        // The bus has handed the change to the watcher, which posted it to this thread.
        QCoreApplication::sendPostedEvents();
        ASSERT_NE(status(), kTextDeviceRemoved);
        ASSERT_NE(status(), kTextDeviceConnected);
        EXPECT_FALSE(control(IDC_START)->isEnabled()) << "still streaming";
        EXPECT_TRUE(static_cast<QCheckBox*>(control(IDC_REC))->isChecked()) << "still recording";
        ASSERT_TRUE(waitForFrames(drawn() + 5));
    }
    const uint64_t afterReturning = drawn();
    static_cast<QCheckBox*>(control(IDC_REC))->click();
    EXPECT_GE(RecordedFrames(recordPath), afterReturning - beforeLeaving);

    // The controller at the port itself still reaches the window.
    ASSERT_TRUE(bus.Detach(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == kTextDeviceRemoved; }, 30000));
}

TEST(DevicePort, TheOtherControllerComingAndGoingLeavesTheHeadlessCaptureAlone) {
    const test::TempFolder folder;
    const std::unique_ptr<Backend> backend = AtFirstPort();
    ASSERT_TRUE(backend);
    sim::SimBus& bus = *backend->Bus();
    CaptureOptions options;
    options.frames = 30;
    options.recordPath = folder.File("capture.dircd");
    // On the worker thread, between two frames: the other controller leaves, then returns.
    std::atomic<int> frame{0};
    options.frameObserver = [&](ViewerPipeline&) {
        const int n = ++frame;
        if (n == 10) {
            EXPECT_TRUE(bus.Detach(kOther));
        } else if (n == 20) {
            EXPECT_TRUE(bus.Attach(kOther));
        }
    };
    test::MemoryFile memory;
    const int result = RunHeadlessCapture(backend->Platform(), nullptr, options, memory.file);
    const std::string text = memory.Take();
    EXPECT_EQ(result, 0) << text;
    EXPECT_EQ(frame.load(), 30);
    EXPECT_EQ(RecordedFrames(options.recordPath), 30u) << text;
}

}  // namespace
}  // namespace irtouch
