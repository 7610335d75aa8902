#pragma once
// COrvantaDlg: the viewer's one window. The drawing area fills the screen above a 270-pixel band
// that holds every control. The handlers call into the acquisition and settings logic and apply
// what it returns; the window itself decides only texts, enabling and layout.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "link/hid_channel.h"
#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"
#include "viewer/acquisition/acquisition.h"
#include "viewer/display/frame_presenter.h"
#include "viewer/display/settings_handlers.h"
#include "recording/recorder.h"
#include "viewer/app/replay_player.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace irtouch {

class MessageBoxes;
class RecordingDialogs;
class RecordingSink;
class SignalView;
class StatusLine;
class ThreadRelay;

struct ViewerEnvironment {
    HidPlatform* platform = nullptr;
    DeviceLister* lister = nullptr;
    DeviceWatcher* watcher = nullptr;  // optional
    MessageBoxes* messages = nullptr;
    int screenWidth = 1920;
    int screenHeight = 1080;
    int dpiX = 96;
    int dpiY = 96;
    QString supportEmail;
    RecordingDialogs* files = nullptr;  // null: the system's file dialogs
    std::string programVersion;         // written into recordings
};

inline constexpr const char* kMessageCaption = "Orvanta";
inline constexpr const char* kNoticeCaption = "Notice :)";

class COrvantaDlg final : public QDialog {
public:
    explicit COrvantaDlg(const ViewerEnvironment& environment, QWidget* parent = nullptr);
    ~COrvantaDlg() override;

    // Placement: the whole screen, maximised.
    void ShowOnScreen();

    QWidget* Control(int id) const;
    AcquisitionContext& Context() { return m_context; }
    const SharedDisplaySettings& Display() const { return m_display; }
    Acquisition& Acquisition_() { return *m_acquisition; }
    SignalView* View() const { return m_view; }
    // The newest picture the view took, null before the first.
    const QImage& LatestPicture() const { return m_presenter.Front(); }
    // Where the worker posts its device-information notification.
    ThreadRelay* DeviceInfoRelay() const { return m_deviceInfoRelay; }

    // Handlers, public so tests drive them as the controls do.
    void OnStart();
    void OnPause();
    void OnExit();
    void OnOutputButton(int id);
    void OnPowerOrGain(int id);
    void OnSettingsNotification(int id);
    void OnCellWidthDelta(int delta);
    void OnSend();
    void OnAbout();
    void OnDeviceChange(DeviceChange change, const std::string& path);
    // REC, Open, Play, L-Frame and N-Frame (delta -1 and +1), the trackbar.
    void OnRec(bool checked);
    void OnOpen();
    void OnPlay();
    void OnStepFrame(int delta);
    void OnTrackbar(int position);
    // The play timer's tick: shows the frame whose time has come.
    void OnPlayTick();

    // What the window records and replays.
    const recording::Recorder& Recorder() const { return m_recorder; }
    const ReplayPlayer& Replay() const { return m_replay; }
    // The clock that paces Play, in milliseconds; tests bring one they move themselves.
    void SetReplayClock(std::function<int64_t()> nowMs) { m_replayNowMs = std::move(nowMs); }

    // The wait between Pause and closing on Exit; tests shorten it.
    void SetExitWait(std::chrono::milliseconds wait) { m_exitWait = wait; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void ConnectControls();
    void LayoutControls();
    void ApplyIdleEnabling();
    void Apply(const ControlUpdate& update);
    // The status text, and below it the reason for it when there is one.
    void SetStatus(const QString& text, const QString& reason = {});
    void RunCensus();
    void FirstDeviceSearch();
    QString AccessProblem() const;
    SettingsControls ReadControls() const;
    void WriteControls(const SettingsControls& controls);
    void ShowExchangeFailure(const ExchangeResult& result);
    void FillFromDeviceInfo();
    void FrameReady();
    void BeginRecording();
    void EndRecording();
    void WatchRecording();
    void LeaveReplay();
    void ShowReplayFrame();
    void ShowReplayStatus();
    int64_t ReplayNow() const { return m_replayNowMs(); }
    void SchedulePlayTick();

    ViewerEnvironment m_env;
    HidChannel m_channel;
    AcquisitionContext m_context;
    SharedDisplaySettings m_display;
    FramePresenter m_presenter;
    SharedClientSize m_clientSize;
    SettingsHandlers m_settings{m_context, m_display};
    // Declared before the sinks and the acquisition, so it outlives the worker that offers it
    // frames.
    recording::Recorder m_recorder;
    std::unique_ptr<SignalGridSink> m_sink;
    std::unique_ptr<RecordingSink> m_recordingSink;
    std::unique_ptr<Acquisition> m_acquisition;

    std::map<int, QWidget*> m_controls;
    SignalView* m_view = nullptr;
    StatusLine* m_status = nullptr;
    QLabel* m_deviceInfo = nullptr;
    QCheckBox* m_threshold = nullptr;
    QCheckBox* m_abs = nullptr;
    QCheckBox* m_absdiff = nullptr;
    QCheckBox* m_reldiff = nullptr;
    QCheckBox* m_autoStop = nullptr;
    QCheckBox* m_baseLine = nullptr;
    QComboBox* m_percent = nullptr;
    QLineEdit* m_absValue = nullptr;
    QLineEdit* m_absdiffValue = nullptr;
    QLineEdit* m_limit = nullptr;
    QLineEdit* m_xo = nullptr;
    QLineEdit* m_yo = nullptr;

    ThreadRelay* m_deviceInfoRelay = nullptr;
    ThreadRelay* m_frameRelay = nullptr;
    bool m_exchanging = false;
    std::atomic<bool> m_repaintPosted{false};
    std::unique_ptr<RecordingDialogs> m_ownFiles;
    RecordingDialogs* m_files = nullptr;
    QCheckBox* m_rec = nullptr;
    QSlider* m_trackbar = nullptr;
    QTimer* m_recordingWatch = nullptr;
    QTimer* m_playTimer = nullptr;
    ReplayPlayer m_replay;
    recording::DeviceInfoBytes m_replayInfo{};  // the recorded DeviceInfo applied last
    std::function<int64_t()> m_replayNowMs;
    std::chrono::milliseconds m_exitWait = kExitWait;
    bool m_exiting = false;
};

}  // namespace irtouch
