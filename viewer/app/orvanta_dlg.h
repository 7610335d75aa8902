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

#include "composition/system_menu_item.h"
#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"
#include "platform/queued_call.h"
#include "viewer/acquisition/test_mode.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/recording_controls.h"
#include "viewer/app/replay_controls.h"
#include "viewer/app/settings_form.h"
#include "viewer/app/status_line.h"
#include "viewer/display/settings_handlers.h"
#include "viewer/display/viewer_pipeline.h"

class QLabel;

namespace irtouch {

class RecordingDialogs;
class SignalView;
class StatusLine;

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

class COrvantaDlg final : public QDialog {
public:
    explicit COrvantaDlg(const ViewerEnvironment& environment, QWidget* parent = nullptr);
    ~COrvantaDlg() override;

    // Placement: the whole screen, maximised.
    void ShowOnScreen();

    QWidget* Control(int id) const;
    AcquisitionContext& Context() { return m_pipeline.Context(); }
    const SharedDisplaySettings& Display() const { return m_pipeline.Display(); }
    Acquisition& Acquisition_() { return m_pipeline.Acquisition_(); }
    SignalView* View() const { return m_view; }
    // The newest picture the view took, null before the first.
    const QImage& LatestPicture() const { return m_pipeline.Presenter().Front(); }
    // What the worker calls when device information arrived: it posts the filling of the
    // controls to the window's thread.
    const std::function<void()>& DeviceInfoNotifier() const { return m_deviceInfoNotifier; }

    // Handlers, public so tests drive them as the controls do.
    void OnStart();
    void OnPause();
    void OnExit();
    void OnOutputButton(int id);
    void OnPowerOrGain(int id) { OnPowerOrGainButton(id, Context()); }
    void OnSettingsNotification(int id);
    void OnCellWidthDelta(int delta);
    void OnSend();
    void OnAbout();
    void OnDeviceChange(DeviceChange change, const std::string& path);
    void OnRec(bool checked) { m_recording->OnRec(checked); }
    // Open, Play, L-Frame and N-Frame (delta -1 and +1), the trackbar and the play timer's tick.
    void OnOpen() { m_replay->OnOpen(); }
    // --follow: the recording at `path` ("-": standard input) shown as it arrives.
    void Follow(const QString& path) { m_replay->Follow(path); }
    void OnPlay() { m_replay->OnPlay(); }
    void OnStepFrame(int delta) { m_replay->OnStepFrame(delta); }
    void OnTrackbar(int position) { m_replay->OnTrackbar(position); }
    void OnPlayTick() { m_replay->OnPlayTick(); }

    // What the window records and replays.
    const recording::Recorder& Recorder() const { return m_pipeline.Recorder(); }
    const ReplayPlayer& Replay() const { return m_replay->Player(); }
    // The clock that paces Play, in milliseconds; tests bring one they move themselves.
    void SetReplayClock(std::function<int64_t()> nowMs) { m_replay->SetClock(std::move(nowMs)); }

    // The wait between Pause and closing on Exit; tests shorten it.
    void SetExitWait(std::chrono::milliseconds wait) { m_exitWait = wait; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CreateControls();
    void ConnectControls();
    void LayoutControls();
    void ApplyIdleEnabling();
    void Apply(const ControlUpdate& update);
    // The status text, and below it the reason for it when there is one.
    void SetStatus(const QString& text, const QString& reason = {}) {
        m_status->Show(text, reason);
    }
    void RunCensus();
    QString AccessProblem() const;
    void ShowExchangeFailure(const ExchangeResult& result);
    void FrameReady();

    ViewerEnvironment m_env;
    ViewerPipeline m_pipeline;
    SettingsHandlers m_settings{m_pipeline.Context(), m_pipeline.Display()};
    std::unique_ptr<SettingsForm> m_form;
    // Where the worker hands the window what it must do on the window's thread.
    QueuedCall m_calls;
    std::function<void()> m_deviceInfoNotifier;

    std::map<int, QWidget*> m_controls;
    SignalView* m_view = nullptr;
    StatusLine* m_status = nullptr;
    QLabel* m_deviceInfo = nullptr;

    std::atomic<bool> m_repaintPosted{false};
    std::unique_ptr<RecordingDialogs> m_ownFiles;  // the system's file dialogs, when used
    std::unique_ptr<ReplayControls> m_replay;
    std::unique_ptr<RecordingControls> m_recording;
    std::chrono::milliseconds m_exitWait = kExitWait;
    bool m_exiting = false;
    SystemMenuItem m_aboutItem;
};

}  // namespace irtouch
