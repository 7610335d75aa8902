#include "viewer/app/orvanta_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTimer>
#include <cstdio>

#include "link/device_census.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/controller_ids.h"
#include "viewer/app/device_info_event.h"
#include "viewer/acquisition/test_mode.h"
#include "viewer/app/about_dlg.h"
#include "viewer/app/device_change.h"
#include "viewer/app/drop_down_combo_box.h"
#include "viewer/app/group_frame.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/status_line.h"
#include "viewer/app/up_down_control.h"
#include "viewer/app/viewer_layout.h"
#include "viewer/app/viewer_palette.h"
#include "viewer/app/recording_dialogs.h"

namespace irtouch {

namespace {

// The band at the bottom of the client area that belongs to the controls.
constexpr int kControlBand = 270;

const char kTextRecordWaitsForStart[] =
    "Nothing is streaming: the recording begins with the first frame after Start.";
const char kTextRecordStreamingEnded[] =
    "Streaming ended while the file was chosen: nothing was recorded.";
const char kTextRecordNoFrames[] =
    "Nothing was recorded: streaming ended before the first frame, and no file was kept.";

const int kIdleEnabled[] = {IDC_START,   IDC_EXIT,  IDC_SEND,  IDC_OPEN,       IDC_PLAY,
                            IDC_L_FRAME, IDC_N_FRAME, IDC_AUTO_STOP_LIMIT, IDC_AUTO_STOP,
                            IDC_MONI,    IDC_NOTE,  IDC_REC,   IDC_THRESHOLD,  IDC_BASE_LINE,
                            IDC_CELL_WIDTH};
const int kIdleDisabled[] = {IDC_PAUSE, IDC_LEFT,    IDC_FTF,     IDC_REFRESH, IDC_RIGHT,
                             IDC_Z_PWR, IDC_E_PWR,   IDC_Z_AGC,   IDC_E_AGC,   IDC_XO,
                             IDC_YO,    IDC_PWR_VALUE, IDC_AGC_VALUE, IDC_ABSDIFF_VALUE,
                             IDC_ABS_VALUE, IDC_RELDIFF, IDC_ABSDIFF, IDC_ABS, IDC_PERCENT};

}  // namespace

COrvantaDlg::COrvantaDlg(const ViewerEnvironment& environment, QWidget* parent)
    : QDialog(parent),
      m_env(environment),
      m_pipeline(*environment.platform, environment.screenWidth, environment.screenHeight) {
    setWindowTitle(kProgramTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setPalette(ViewerPalette(palette()));
    setAutoFillBackground(true);

    CreateControls();

    m_files = m_env.files;
    if (m_files == nullptr) {
        m_ownFiles = std::make_unique<QtRecordingDialogs>();
        m_files = m_ownFiles.get();
    }
    ReplayWindow replayWindow;
    replayWindow.owner = this;
    replayWindow.messages = m_env.messages;
    replayWindow.files = m_files;
    replayWindow.view = m_view;
    replayWindow.status = m_status;
    replayWindow.trackbar = m_trackbar;
    replayWindow.control = [this](int id) { return Control(id); };
    replayWindow.fillControls = [this] { FillFromDeviceInfo(); };
    m_replay = std::make_unique<ReplayControls>(replayWindow, m_pipeline);
    // Streaming can end without the window being told (Auto Stop, a failed transfer); while a
    // recording runs, this looks for that end.
    m_recordingWatch = new QTimer(this);
    m_recordingWatch->setInterval(200);
    connect(m_recordingWatch, &QTimer::timeout, this, [this] { WatchRecording(); });
    Acquisition& acquisition = m_pipeline.Acquisition_();
    acquisition.SetCensus([this] { RunCensus(); });
    // The worker reaches the window only through posts to the window's thread.
    m_pipeline.SetFrameDone([this] { FrameReady(); });
    m_deviceInfoNotifier = MakeDeviceInfoPoster(m_calls, [this] { FillFromDeviceInfo(); });
    acquisition.Commands().SetDeviceInfoNotifier(m_deviceInfoNotifier);

    // The bound values into the controls, the UI font, the About item (context menu), icons.
    SettingsControls initial;
    initial.percentIndex = m_settings.Bound().percentIndex;
    initial.absdiffText = "0";
    initial.absText = "0";
    initial.xoText = "0";
    initial.yoText = "0";
    initial.limitText = std::to_string(m_settings.Bound().autoStopLimit);
    WriteControls(initial);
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
    FirstDeviceSearch();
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
    // The group box first, so that it lies beneath the controls it frames.
    auto* group = new GroupFrame(this);
    m_controls[IDC_GROUP] = group;
    // The drawing area, above the slogan and the picture: its first frame covers them.
    auto* picture = new QLabel(this);
    picture->hide();
    m_controls[IDC_PICTURE] = picture;
    auto* motto = new QLabel(kSlogan, this);
    motto->setAlignment(Qt::AlignCenter);
    m_controls[IDC_MOTTO] = motto;
    m_view = new SignalView(m_pipeline.Presenter(), this);

    const auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        m_controls[id] = b;
        return b;
    };
    button(IDC_START, "Start")->setDefault(true);
    button(IDC_PAUSE, "Pause");
    button(IDC_LEFT, "LEFT");
    button(IDC_RIGHT, "RIGHT");
    button(IDC_FTF, "FTF");
    button(IDC_Z_PWR, "Z-PWR");
    button(IDC_E_PWR, "E-PWR");
    button(IDC_Z_AGC, "Z-AGC");
    button(IDC_E_AGC, "E-AGC");
    button(IDC_REFRESH, "Refresh");
    button(IDC_EXIT, "Exit");
    button(IDC_OPEN, "Open");
    button(IDC_PLAY, "Play");
    button(IDC_L_FRAME, "L-Frame");
    button(IDC_N_FRAME, "N-Frame");
    button(IDC_SEND, "Send");
    m_controls[IDC_CELL_WIDTH] = new UpDownControl(this);

    const auto check = [&](int id, const char* text) {
        auto* c = new QCheckBox(text, this);
        m_controls[id] = c;
        return c;
    };
    m_rec = check(IDC_REC, "REC");
    m_autoStop = check(IDC_AUTO_STOP, "Auto Stop");
    check(IDC_MONI, "Moni");
    check(IDC_NOTE, "Note");
    m_reldiff = check(IDC_RELDIFF, "Reldiff");
    m_absdiff = check(IDC_ABSDIFF, "Absdiff");
    m_abs = check(IDC_ABS, "ABS");
    m_baseLine = check(IDC_BASE_LINE, "Base Line");
    m_threshold = check(IDC_THRESHOLD, "Threshold");

    const auto edit = [&](int id) {
        auto* e = new QLineEdit(this);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        m_controls[id] = e;
        return e;
    };
    m_limit = edit(IDC_AUTO_STOP_LIMIT);
    m_xo = edit(IDC_XO);
    m_yo = edit(IDC_YO);
    m_absdiffValue = edit(IDC_ABSDIFF_VALUE);
    m_absValue = edit(IDC_ABS_VALUE);
    edit(IDC_AGC_VALUE);
    edit(IDC_PWR_VALUE);

    m_percent = new DropDownComboBox(this);
    for (const std::string_view item : kReldiffItems)
        m_percent->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
    m_controls[IDC_PERCENT] = m_percent;

    const auto label = [&](int id, const char* text) {
        auto* l = new QLabel(text, this);
        m_controls[id] = l;
        return l;
    };
    label(IDC_XO_LABEL, "XO");
    label(IDC_YO_LABEL, "YO");
    label(IDC_AGC_LABEL, "AGC");
    label(IDC_PWR_LABEL, "PWR");
    m_deviceInfo = label(IDC_DEVICE_INFO, kTextDeviceInformation);
    m_status = new StatusLine("Ready ", this);
    m_controls[IDC_STATUS] = m_status;

    m_trackbar = new QSlider(Qt::Horizontal, this);
    m_trackbar->setRange(0, 0);
    m_controls[IDC_TRACKBAR] = m_trackbar;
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
    for (int id : {IDC_REFRESH, IDC_THRESHOLD, IDC_AUTO_STOP, IDC_ABS, IDC_ABSDIFF, IDC_RELDIFF,
                   IDC_BASE_LINE})
        click(id, [this, id] { OnSettingsNotification(id); });
    click(IDC_SEND, [this] { OnSend(); });
    // Only the user's clicks: the window unticks REC itself when a recording ends.
    connect(m_rec, &QCheckBox::clicked, this, [this](bool checked) { OnRec(checked); });
    click(IDC_OPEN, [this] { m_replay->OnOpen(); });
    click(IDC_PLAY, [this] { m_replay->OnPlay(); });
    click(IDC_L_FRAME, [this] { m_replay->OnStepFrame(-1); });
    click(IDC_N_FRAME, [this] { m_replay->OnStepFrame(+1); });
    connect(m_trackbar, &QSlider::valueChanged, this,
            [this](int value) { m_replay->OnTrackbar(value); });
    for (int id : {IDC_ABS_VALUE, IDC_ABSDIFF_VALUE, IDC_AUTO_STOP_LIMIT, IDC_XO, IDC_YO}) {
        connect(static_cast<QLineEdit*>(m_controls[id]), &QLineEdit::textChanged, this,
                [this, id] { OnSettingsNotification(id); });
    }
    connect(m_percent, &QComboBox::activated, this,
            [this] { OnSettingsNotification(IDC_PERCENT); });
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
    m_pipeline.ClientArea().StoreScale(devicePixelRatioF());
    m_pipeline.ClientArea().Store(width(), height());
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

void COrvantaDlg::SetStatus(const QString& text, const QString& reason) {
    m_status->Show(text, reason);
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
    if (channel.LastOpenFailure() == OpenFailure::None) return {};
    const QString detail = QString::fromStdString(channel.LastOpenDetail());
    if (channel.LastOpenFailure() == OpenFailure::AccessDenied)
        return "(no access rights: " + detail +
               "; see \"Real controllers without root\" in the README)";
    return "(" + detail + ")";
}

void COrvantaDlg::FirstDeviceSearch() {
    HidChannel& channel = m_pipeline.Channel();
    for (const UsbIdentity& id : kViewerIdentities) {
        channel.Discover(id.vendorId, id.productId);
        if (channel.connected()) {
            SetStatus(FirstSearchStatus(id.vendorId), AccessProblem());
            return;
        }
    }
}

void COrvantaDlg::OnStart() {
    m_replay->Leave();
    Acquisition& acquisition = m_pipeline.Acquisition_();
    const ControlUpdate update = acquisition.StartAcquisition();
    Apply(update);
    // REC ticked before Start records this run from its first frame.
    if (m_rec->isChecked() && acquisition.WorkerRunning() && !Recorder().Recording())
        BeginRecording();
    // A controller that is there but whose node cannot be opened fails its handshake; the
    // reason stands below the text, so nobody hunts a cable fault.
    if (update.status == kTextHandshakeFailure) {
        const QString problem = AccessProblem();
        if (!problem.isEmpty()) SetStatus(QString::fromStdString(*update.status), problem);
    }
}

void COrvantaDlg::OnPause() {
    Apply(m_pipeline.Acquisition_().PauseAcquisition());
    EndRecording();
}

void COrvantaDlg::OnExit() {
    if (m_exiting) return;
    m_exiting = true;
    Apply(m_pipeline.Acquisition_().ExitViewer());
    EndRecording();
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

SettingsControls COrvantaDlg::ReadControls() const {
    SettingsControls c;
    c.threshold = m_threshold->isChecked();
    c.abs = m_abs->isChecked();
    c.absdiff = m_absdiff->isChecked();
    c.reldiff = m_reldiff->isChecked();
    c.autoStop = m_autoStop->isChecked();
    c.baseLine = m_baseLine->isChecked();
    // Text typed into the combo box's edit is no selection (-1), whatever it reads.
    c.percentIndex = m_percent->currentIndex();
    c.absdiffText = m_absdiffValue->text().toStdString();
    c.absText = m_absValue->text().toStdString();
    c.xoText = m_xo->text().toStdString();
    c.yoText = m_yo->text().toStdString();
    c.limitText = m_limit->text().toStdString();
    return c;
}

void COrvantaDlg::WriteControls(const SettingsControls& c) {
    // Filling the controls from the program runs none of their handlers.
    m_exchanging = true;
    m_threshold->setChecked(c.threshold);
    m_abs->setChecked(c.abs);
    m_absdiff->setChecked(c.absdiff);
    m_reldiff->setChecked(c.reldiff);
    m_autoStop->setChecked(c.autoStop);
    m_percent->setCurrentIndex(c.percentIndex);
    m_absdiffValue->setText(QString::fromStdString(c.absdiffText));
    m_absValue->setText(QString::fromStdString(c.absText));
    m_xo->setText(QString::fromStdString(c.xoText));
    m_yo->setText(QString::fromStdString(c.yoText));
    m_limit->setText(QString::fromStdString(c.limitText));
    m_exchanging = false;
}

void COrvantaDlg::ShowExchangeFailure(const ExchangeResult& result) {
    if (result.ok) return;
    m_env.messages->Show(this, QString::fromStdString(result.message), kMessageCaption);
    if (QWidget* w = Control(result.failedControl)) w->setFocus();
}

void COrvantaDlg::OnOutputButton(int id) {
    ExchangeResult exchange;
    const ControlUpdate update = irtouch::OnOutputButton(id, Context(), [&] {
        exchange = m_settings.ReadSettingsFromControls(ReadControls());
    });
    ShowExchangeFailure(exchange);
    Apply(update);
}

void COrvantaDlg::OnPowerOrGain(int id) { OnPowerOrGainButton(id, Context()); }

void COrvantaDlg::OnSettingsNotification(int id) {
    if (m_exchanging) return;
    SettingsControls controls = ReadControls();
    ExchangeResult result;
    switch (id) {
        case IDC_REFRESH:
            m_settings.OnRefresh();
            m_replay->Redraw();
            return;
        case IDC_THRESHOLD: result = m_settings.OnThreshold(controls); break;
        case IDC_ABS:
        case IDC_ABSDIFF:
        case IDC_RELDIFF:
            result = m_settings.OnMode(id, controls);
            m_exchanging = true;
            m_abs->setChecked(controls.abs);
            m_absdiff->setChecked(controls.absdiff);
            m_reldiff->setChecked(controls.reldiff);
            m_exchanging = false;
            break;
        case IDC_XO:
        case IDC_YO: result = m_settings.OnOffset(id, controls); break;
        case IDC_BASE_LINE: result = m_settings.OnBaseLine(controls); break;
        default: result = m_settings.OnAutoStopOrValue(controls); break;
    }
    ShowExchangeFailure(result);
    // A replayed frame is drawn again with the new settings; a live one follows with the next.
    m_replay->Redraw();
}

void COrvantaDlg::OnCellWidthDelta(int delta) {
    m_settings.OnCellWidthDelta(delta);
    m_replay->Redraw();
}

void COrvantaDlg::OnSend() {
    const QString text = "Please send the record file to " + m_env.supportEmail + " \n" +
                         "The file name is generally Diagnose.dircd \n"
                         "The email content includes your company name, product model, order "
                         "date, fault information and so on.\n"
                         "We expect more feedback information about your product.This helps us "
                         "to provide you with a better service.\n" +
                         kSlogan + "\n";
    m_env.messages->Show(this, text, kNoticeCaption);
}

void COrvantaDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void COrvantaDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Where Windows offers the About item in the window's system menu, a Linux user finds it in
    // the window's context menu.
    QMenu menu(this);
    menu.addAction(kAboutItemText, this, [this] { OnAbout(); });
    menu.exec(event->globalPos());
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
    EndRecording();
    SetStatus(kTextDeviceRemoved);
}

void COrvantaDlg::FillFromDeviceInfo() {
    SettingsControls controls = ReadControls();
    m_settings.FillControlsFromRecord(controls);
    WriteControls(controls);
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

// Recording ------------------------------------------------------------------------------------

void COrvantaDlg::OnRec(bool checked) {
    if (!checked) {
        EndRecording();
        return;
    }
    // Without streaming there is nothing to record: the box keeps its tick, Start then records,
    // and the status line says so rather than leaving an empty file behind.
    if (m_pipeline.Acquisition_().WorkerRunning()) {
        BeginRecording();
        return;
    }
    SetStatus(kTextRecordWaitsForStart);
}

void COrvantaDlg::BeginRecording() {
    const QString path = m_files->SaveRecording(this, DefaultRecordingPath());
    if (path.isEmpty()) {
        m_rec->setChecked(false);
        return;
    }
    // Auto Stop or a lost controller may have ended streaming while the file was being chosen.
    if (!m_pipeline.Acquisition_().WorkerRunning()) {
        m_rec->setChecked(false);
        SetStatus(kTextRecordStreamingEnded);
        return;
    }
    recording::Recorder& recorder = m_pipeline.Recorder();
    if (!recorder.Start(path.toStdString(), RecordingHeaderNow(Context(), m_env.programVersion))) {
        m_rec->setChecked(false);
        m_env.messages->Show(this, "Cannot record: " + QString::fromStdString(recorder.Error()),
                             kMessageCaption);
        return;
    }
    m_recordingWatch->start();
}

void COrvantaDlg::EndRecording() {
    m_recordingWatch->stop();
    m_rec->setChecked(false);
    recording::Recorder& recorder = m_pipeline.Recorder();
    if (!recorder.Recording()) return;
    const std::string failure = recorder.Stop();
    if (!failure.empty()) {
        m_env.messages->Show(this,
                             "The recording is incomplete: " + QString::fromStdString(failure),
                             kMessageCaption);
        return;
    }
    // A recording that ended before its first frame holds nothing worth keeping.
    if (recorder.FramesWritten() == 0) {
        std::remove(recorder.Path().c_str());
        m_rec->setToolTip(QString());
        if (!m_exiting) SetStatus(kTextRecordNoFrames);
        return;
    }
    QString text = QString("Recorded %1 frames to %2")
                       .arg(recorder.FramesWritten())
                       .arg(QString::fromStdString(recorder.Path()));
    if (recorder.FramesDropped() != 0)
        text += QString(" (%1 frames left out: the disk fell behind)").arg(recorder.FramesDropped());
    m_rec->setToolTip(text);
    if (!m_exiting) SetStatus(text);
}

void COrvantaDlg::WatchRecording() {
    if (!m_pipeline.Acquisition_().WorkerRunning()) EndRecording();
}

}  // namespace irtouch
