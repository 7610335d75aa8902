#include "viewer/app/orvanta_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "link/device_census.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/test_mode.h"
#include "viewer/app/device_info_event.h"
#include "viewer/app/orvanta_controls.h"
#include "viewer/app/recording_controls.h"
#include "viewer/app/recording_dialogs.h"
#include "viewer/app/settings_form.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/status_line.h"
#include "viewer/app/up_down_control.h"
#include "viewer/app/viewer_layout.h"
#include "viewer/app/viewer_palette.h"
#include "viewer/app/viewer_widgets.h"

namespace irtouch {

COrvantaDlg::COrvantaDlg(const ViewerEnvironment& environment, QWidget* parent)
    : QDialog(parent),
      m_env(environment),
      m_pipeline(*environment.platform, environment.screenWidth, environment.screenHeight),
      m_aboutItem(*this, kAboutCommand, kAboutItemText, [this] { OnAbout(); }) {
    setWindowTitle(kProgramTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setPalette(ViewerPalette(palette()));
    setAutoFillBackground(true);

    CreateControls();
    const auto control = [this](int id) { return Control(id); };
    m_form = std::make_unique<SettingsForm>(control, m_settings);

    if (m_env.files == nullptr) m_ownFiles = std::make_unique<QtRecordingDialogs>();
    RecordingDialogs* files = m_env.files != nullptr ? m_env.files : m_ownFiles.get();
    const WindowServices services{this, m_env.messages, files, m_status};
    m_replay = std::make_unique<ReplayControls>(
        ReplayWindow{.services = services, .view = m_view,
                     .trackbar = static_cast<QSlider*>(Control(IDC_TRACKBAR)), .control = control,
                     .fillControls = [this] { m_form->FillFromDeviceInfo(); }},
        m_pipeline);
    m_recording = std::make_unique<RecordingControls>(
        RecordingWindow{.services = services, .rec = static_cast<QCheckBox*>(Control(IDC_REC)),
                        .programVersion = m_env.programVersion},
        m_pipeline);

    Acquisition& acquisition = m_pipeline.Acquisition_();
    acquisition.SetCensus([this] { RunCensus(); });
    // The worker reaches the window only through posts to the window's thread.
    m_pipeline.SetFrameDone([this] { FrameReady(); });
    m_deviceInfoNotifier = MakeDeviceInfoPoster(m_calls, [this] { m_form->FillFromDeviceInfo(); });
    acquisition.Commands().SetDeviceInfoNotifier(m_deviceInfoNotifier);

    // The bound values into the controls, the UI font, the About item (context menu), icons.
    m_form->ShowInitialValues();
    QFont uiFont("Verdana");
    uiFont.setPixelSize(UiFontPixelHeight(m_env.dpiX, m_env.dpiY));
    setWindowIcon(ApplicationIcon());

    LayoutControls();
    for (auto& [id, widget] : m_controls) widget->setFont(uiFont);
    ConnectControls();
    ApplyIdleEnabling();
    SetStatus(kTextPressStart);
    m_deviceInfo->setText(kTextDeviceInformation);
    RunCensus();

    // One watcher reports every HID interface that comes or goes; it stands for the registrations
    // that discovery would otherwise add one by one, so the channel needs no registrar here.
    if (m_env.watcher != nullptr) {
        std::string error;
        const bool watching = m_env.watcher->Start(
            [this](DeviceChange change, const std::string& path) { OnDeviceChange(change, path); },
            error);
        if (!watching) m_deviceInfo->setToolTip(QString::fromStdString(error));
    }
    // The first device search says which controller waits for Start.
    if (const std::optional<uint16_t> vendorId = acquisition.FindController())
        SetStatus(FirstSearchStatus(*vendorId), AccessProblem());
}

COrvantaDlg::~COrvantaDlg() {
    if (m_env.watcher != nullptr) m_env.watcher->Stop();
    // The worker posts to members of this window; it ends before they do.
    m_pipeline.Acquisition_().StopWorker();
    m_pipeline.Recorder().Stop();
}

void COrvantaDlg::ShowOnScreen() {
    setGeometry(0, 0, m_env.screenWidth, m_env.screenHeight - 40);
    showMaximized();
}

QWidget* COrvantaDlg::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void COrvantaDlg::CreateControls() {
    for (const ViewerControlTemplate& t : kViewerControls) {
        QWidget* w = CreateViewerControl(t, m_pipeline.Presenter(), this);
        if (t.kind == ViewerControlKind::DrawingArea)
            m_view = static_cast<SignalView*>(w);
        else
            m_controls[t.id] = w;
    }
    m_status = static_cast<StatusLine*>(Control(IDC_STATUS));
    m_deviceInfo = static_cast<QLabel*>(Control(IDC_DEVICE_INFO));
}

void COrvantaDlg::ConnectControls() {
    const auto click = [&](int id, auto handler) {
        connect(static_cast<QAbstractButton*>(m_controls[id]), &QAbstractButton::clicked, this,
                handler);
    };
    click(IDC_START, [this] { OnStart(); });
    click(IDC_PAUSE, [this] { OnPause(); });
    click(IDC_EXIT, [this] { OnExit(); });
    for (int id : {IDC_FTF, IDC_LEFT, IDC_RIGHT}) click(id, [this, id] { OnOutputButton(id); });
    for (int id : {IDC_Z_PWR, IDC_E_PWR, IDC_Z_AGC, IDC_E_AGC})
        click(id, [this, id] { OnPowerOrGain(id); });
    m_form->ConnectNotifications(this, [this](int id) { OnSettingsNotification(id); });
    click(IDC_SEND, [this] { OnSend(); });
    // Only the user's clicks: the window unticks REC itself when a recording ends.
    click(IDC_REC, [this](bool checked) { OnRec(checked); });
    click(IDC_OPEN, [this] { m_replay->OnOpen(); });
    click(IDC_PLAY, [this] { m_replay->OnPlay(); });
    click(IDC_L_FRAME, [this] { m_replay->OnStepFrame(-1); });
    click(IDC_N_FRAME, [this] { m_replay->OnStepFrame(+1); });
    connect(static_cast<QSlider*>(m_controls[IDC_TRACKBAR]), &QSlider::valueChanged, this,
            [this](int value) { m_replay->OnTrackbar(value); });
    connect(static_cast<UpDownControl*>(m_controls[IDC_CELL_WIDTH]), &UpDownControl::DeltaPos,
            this, [this](int delta) { OnCellWidthDelta(delta); });
}

void COrvantaDlg::LayoutControls() {
    for (const ControlPlacement& p : ViewerLayout(m_env.screenWidth, m_env.screenHeight)) {
        if (QWidget* w = Control(p.id)) w->setGeometry(p.x, p.y, p.width, p.height);
    }
    // The status line grows downwards from its place when a reason needs more rows.
    m_status->Place(m_status->geometry());
}

void COrvantaDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int drawingHeight = std::max(0, height() - kControlBand);
    m_view->setGeometry(0, 0, width(), drawingHeight);
    m_pipeline.ClientArea().Store({width(), height(), devicePixelRatioF()});
}

bool COrvantaDlg::event(QEvent* event) {
    // The picture is drawn at the screen's device pixels; a window moved to a screen of another
    // ratio has its next picture drawn at the new one.
    if (event->type() == QEvent::ScreenChangeInternal)
        m_pipeline.ClientArea().StoreScale(devicePixelRatioF());
    return QDialog::event(event);
}

void COrvantaDlg::ApplyIdleEnabling() {
    for (int id : kIdleEnabled) m_controls[id]->setEnabled(true);
    for (int id : kIdleDisabled) m_controls[id]->setEnabled(false);
}

void COrvantaDlg::Apply(const ControlUpdate& update) {
    for (const auto& [id, enabled] : update.enabling)
        if (QWidget* w = Control(id)) w->setEnabled(enabled);
    if (update.invalidateWindow) m_view->Whiten();
    if (update.status) SetStatus(QString::fromStdString(*update.status));
}

void COrvantaDlg::RunCensus() {
    if (m_env.lister == nullptr) return;
    const CensusResult result = TakeDeviceCensus(*m_env.lister, CensusProgram::Viewer);
    if (!result.message.empty())
        m_env.messages->Show(this, QString::fromStdString(result.message), kMessageCaption);
    if (result.setField) m_deviceInfo->setText(QString::fromStdString(result.DisplayLine()));
}

QString COrvantaDlg::AccessProblem() const {
    const HidChannel& channel = m_pipeline.Channel();
    return QString::fromStdString(OpenProblem(channel.LastOpenFailure(), channel.LastOpenDetail()));
}

void COrvantaDlg::OnStart() {
    m_replay->Leave();
    const ControlUpdate update = m_pipeline.Acquisition_().StartAcquisition();
    Apply(update);
    m_recording->OnStarted();
    // A controller that is there but whose node cannot be opened fails its handshake; the
    // reason stands below the text, so nobody hunts a cable fault.
    if (update.status == kTextHandshakeFailure) {
        const QString problem = AccessProblem();
        if (!problem.isEmpty()) SetStatus(QString::fromStdString(*update.status), problem);
    }
}

void COrvantaDlg::OnPause() {
    // A followed recording is held where it is; the stream goes on being read.
    if (m_replay->Player().Following()) {
        m_replay->Hold();
        return;
    }
    Apply(m_pipeline.Acquisition_().PauseAcquisition());
    m_recording->End();
}

void COrvantaDlg::OnExit() {
    if (m_exiting) return;
    m_exiting = true;
    Apply(m_pipeline.Acquisition_().ExitViewer());
    m_recording->End(/*exiting=*/true);
    // The worker has this long to send its quit; the window keeps painting meanwhile.
    QEventLoop wait;
    QTimer::singleShot(m_exitWait, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    done(QDialog::Rejected);
}

void COrvantaDlg::closeEvent(QCloseEvent* event) {
    // The close box and the window menu go through Exit; Esc (reject) does not come here.
    OnExit();
    event->accept();
}

void COrvantaDlg::ShowExchangeFailure(const ExchangeResult& result) {
    if (result.ok) return;
    m_env.messages->Show(this, QString::fromStdString(result.message), kMessageCaption);
    if (QWidget* w = Control(result.failedControl)) w->setFocus();
}

void COrvantaDlg::OnOutputButton(int id) {
    ExchangeResult exchange;
    const ControlUpdate update = irtouch::OnOutputButton(
        id, Context(), [&] { exchange = m_form->ReadIntoDeviceInfo(); });
    ShowExchangeFailure(exchange);
    Apply(update);
}

void COrvantaDlg::OnSettingsNotification(int id) {
    const std::optional<ExchangeResult> result = m_form->OnNotification(id);
    if (!result) return;
    ShowExchangeFailure(*result);
    // A replayed frame is drawn again with the new settings; a live one follows with the next.
    m_replay->Redraw();
}

void COrvantaDlg::OnCellWidthDelta(int delta) {
    m_settings.OnCellWidthDelta(delta);
    m_replay->Redraw();
}

void COrvantaDlg::OnSend() {
    m_env.messages->Show(this, SendNoticeText(m_env.supportEmail), kNoticeCaption);
}

void COrvantaDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void COrvantaDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Where the window has no system menu (Linux), the About item is its context menu.
    if (!m_aboutItem.ShowAsContextMenu(*event)) QDialog::contextMenuEvent(event);
}

void COrvantaDlg::OnDeviceChange(DeviceChange change, const std::string& path) {
    if (!IsWatchedControllerPath(path)) return;
    if (change == DeviceChange::Arrival) {
        SetStatus(kTextDeviceConnected);
        ApplyIdleEnabling();
        return;
    }
    ApplyIdleEnabling();
    Apply(m_pipeline.Acquisition_().PauseAcquisition());
    m_recording->End();
    SetStatus(kTextDeviceRemoved);
}

void COrvantaDlg::FrameReady() {
    // Worker thread. One repaint request at a time: frames that arrive before the window has
    // painted the last one are simply superseded by the newest.
    if (m_repaintPosted.exchange(true)) return;
    m_calls.Post([this] {
        m_repaintPosted.store(false);
        m_view->ShowLatest();
    });
}

}  // namespace irtouch
