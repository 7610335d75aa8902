#include "updater/app/kestrune_dlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "link/device_census.h"
#include "updater/app/firmware_file_dialog.h"
#include "updater/app/instructions_dlg.h"
#include "updater/app/kestrune_controls.h"
#include "updater/app/path_box.h"
#include "updater/app/updater_icons.h"
#include "updater/app/write_sleep_hold.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/defaults.h"
#include "updater/firmware/download.h"
#include "updater/firmware/firmware_file.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {

namespace {

// Paths are bytes on Linux; the controls show them decoded and hand them back encoded.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
// A path that Qt chose (a dropped or browsed file) in the system's own form: Qt hands over
// C:/fw/new.rom where Windows writes C:\fw\new.rom.
std::string ChosenPathBytes(const QString& path) {
    return PathBytes(QDir::toNativeSeparators(path));
}
QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

CKestruneDlg::CKestruneDlg(const UpdaterEnvironment& environment, QWidget* parent)
    : QDialog(parent),
      m_env(environment),
      m_channel(*environment.platform, ChannelKind::Updater),
      m_messages(this, *environment.boxes, m_runner),
      m_context(m_channel, m_messages),
      m_instructionsItem(*this, kInstructionsCommand, kInstructionsItemText,
                         [this] { OnInstructions(); }) {
    // The template's caption is a single blank; the first status replaces it.
    setWindowTitle(kBlankCaption);
    // Caption, system menu (the close box comes with it), minimize box, a frame that does not
    // resize, and a taskbar button of its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    // The hand cursor over the brand icon needs every move, not only those with a button down.
    setMouseTracking(true);
    m_dpiY = logicalDpiY();

    CreateControls();
    ProcedureControls controls;
    controls.browse = Control(IDC_BROWSE);
    controls.download = Control(IDC_DOWNLOAD);
    controls.erase = Control(IDC_ERASE);
    controls.pathBox = m_pathBox;
    controls.progress = m_progress;
    m_view = std::make_unique<WindowProcedureView>(controls, m_runner);
    m_context.view = m_view.get();
    m_context.refreshPath = [this] { ShowPath(); };

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kStatusTimerMs);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { OnStatusTick(); });

    InitDialog();
}

CKestruneDlg::~CKestruneDlg() { m_statusTimer->stop(); }

QWidget* CKestruneDlg::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CKestruneDlg::CreateControls() {
    const QFont font = DialogFont(kDialogFontName, kDialogFontPoints, m_dpiY);
    setFont(font);
    const DialogBaseUnits units = BaseUnitsOf(font);
    setFixedSize(units.ToPixelsX(kDialogWidthUnits), units.ToPixelsY(kDialogHeightUnits));

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& t : kDialogTemplate) {
        QWidget* w = nullptr;
        QRect place = units.ToPixels(t.x, t.y, t.width, t.height);
        switch (t.kind) {
            case ControlKind::PushButton: {
                auto* button = new QPushButton(t.text, this);
                // No button is drawn as the default: Enter presses the button that has the focus
                // and is the dialog's OK elsewhere (keyPressEvent), so a button marked as the
                // default would promise what Enter does not do.
                button->setAutoDefault(false);
                button->setDefault(false);
                w = button;
                break;
            }
            case ControlKind::PathEdit:
                m_pathBox = new PathBox(this);
                w = m_pathBox;
                break;
            case ControlKind::ProgressBar:
                m_progress = new QProgressBar(this);
                m_progress->setTextVisible(false);
                m_progress->setRange(0, 100);
                m_progress->setAccessibleName(t.text);
                w = m_progress;
                break;
            case ControlKind::CheckBox:
                m_options = new QCheckBox(t.text, this);
                w = m_options;
                break;
            case ControlKind::StaticText: {
                auto* label = new QLabel(t.text, this);
                label->setTextFormat(Qt::PlainText);
                w = label;
                break;
            }
            case ControlKind::StaticIcon: {
                // The icon control takes the icon's own size at its place.
                const int size = kSystemIconSizeAt96Dpi * m_dpiY / 96;
                auto* icon = new QLabel(this);
                icon->setPixmap(UpdaterBrandPixmap(size));
                place.setSize(QSize(size, size));
                w = icon;
                break;
            }
        }
        w->setGeometry(place);
        w->setObjectName(QString::number(t.id));
        if (t.kind == ControlKind::StaticText || t.kind == ControlKind::StaticIcon) {
            // Statics take no mouse input: clicks and moves over them belong to the window,
            // which is how a click on the brand icon or the slogan reaches it.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else if (t.kind != ControlKind::PathEdit) {
            // Controls keep their own cursor whatever the window's is.
            w->setCursor(Qt::ArrowCursor);
        }
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previousTabStop != nullptr) setTabOrder(previousTabStop, w);
            previousTabStop = w;
        }
        m_controls[t.id] = w;
    }
    m_deviceInfo = static_cast<QLabel*>(Control(IDC_DEV_INFO));

    connect(static_cast<QPushButton*>(Control(IDC_CANCEL)), &QPushButton::clicked, this,
            &QDialog::reject);
    const auto click = [&](int id, void (CKestruneDlg::*handler)()) {
        connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    click(IDC_BROWSE, &CKestruneDlg::OnBrowse);
    click(IDC_DOWNLOAD, &CKestruneDlg::OnDownload);
    click(IDC_CONNECT, &CKestruneDlg::OnConnect);
    click(IDC_DEFAULT, &CKestruneDlg::OnDefault);
    click(IDC_ERASE, &CKestruneDlg::OnErase);
    connect(m_options, &QCheckBox::clicked, this, [this] { OnOptions(); });
    connect(m_pathBox, &QLineEdit::textEdited, this, [this] { OnPathChange(); });
}

void CKestruneDlg::InitDialog() {
    // The instructions item is in the window's system menu, or is its context menu
    // (m_instructionsItem).
    setWindowIcon(UpdaterAppIcon());
    // A fresh state: image area 0xFF, no plan, the flags and the four counts 0.
    m_context.state = UpdaterState{};
    m_context.image.Clear();
    m_hotRect = EdgeRect::Of(Control(IDC_BRAND)->geometry());
    m_context.state.m_filePath = std::string(kTextPathPrompt);
    ExchangeToControls();
    m_progress->setValue(0);
    m_progress->hide();

    m_configured = ReadConfiguredDevice(m_env.settingsPath);
    // The title's texts are the status's own; the settings file that narrows what is counted is
    // said where the device line is shown.
    if (m_configured.vendorId != 0)
        m_deviceInfo->setToolTip(
            QString::fromStdString(ConfiguredDeviceNote(m_env.settingsPath, m_configured)));
    // The start-up form also closes Download and Erase: no file is ready yet.
    RefreshDeviceStatus(RefreshForm::StartUp);

    m_context.state.m_optionsChecked = 0;
    ExchangeToControls();
    if (m_env.startStatusTimer) m_statusTimer->start();
    Control(IDC_CANCEL)->setFocus();
}

void CKestruneDlg::ExchangeToControls() {
    m_pathBox->setText(PathText(m_context.state.m_filePath));
    m_options->setChecked(m_context.state.m_optionsChecked == 1);
}

void CKestruneDlg::ExchangeFromControls() {
    m_context.state.m_filePath = PathBytes(m_pathBox->text());
    m_context.state.m_optionsChecked = m_options->isChecked() ? 1 : 0;
}

void CKestruneDlg::ShowPath() {
    // A procedure may change the path from its worker; the box follows on the window's thread.
    const QString path = PathText(m_context.state.m_filePath);
    m_runner.Post([this, path] { m_pathBox->setText(path); });
}

void CKestruneDlg::RefreshDeviceStatus(RefreshForm form) {
    if (form == RefreshForm::Tick) RunCensus();
    const DeviceCounts counts = CountDevices(m_channel, m_configured);
    UpdaterState& s = m_context.state;
    s.m_downloadCount = counts.download;
    s.m_touchCount = counts.touch;
    s.m_quintaCount = counts.quinta;
    s.m_ovikCount = counts.ovik;
    const StatusView view =
        WithOwner(DeviceStatus(form, counts, s.m_fileReady == 1, s.m_busy == 1, m_blinkPhase),
                  m_channel.LastOpenFailure(), m_channel.LastOpenDetail());
    setWindowTitle(QString::fromStdString(view.title));
    Control(IDC_CONNECT)->setEnabled(view.connect);
    Control(IDC_DOWNLOAD)->setEnabled(view.download);
    Control(IDC_ERASE)->setEnabled(view.erase);
    Control(IDC_DEFAULT)->setEnabled(view.defaults);
}

void CKestruneDlg::RunCensus() {
    const CensusResult result = TakeDeviceCensus(*m_env.lister, CensusProgram::Updater,
                                                 m_configured.vendorId, m_configured.productId);
    // A tick falls due every 500 ms while such a message is open and runs inside it; the same
    // failure would otherwise stack a new box on the last one twice a second. One is enough.
    if (!result.message.empty() && !m_censusBoxOpen) {
        m_censusBoxOpen = true;
        m_messages.Show(result.message, kProgramCaption, MessageIcon::None);
        m_censusBoxOpen = false;
    }
    if (result.setField) m_deviceInfo->setText(QString::fromStdString(result.DisplayLine()));
}

void CKestruneDlg::OnStatusTick() {
    if (!m_runner.AdmitTick()) return;
    RefreshDeviceStatus(RefreshForm::Tick);
}

void CKestruneDlg::ShowBusy(bool busy) {
    // Clicks and keys are dropped while a procedure runs; the cursor says so over the whole
    // window, Cancel and the brand icon included. The procedure's own boxes are windows of
    // their own and keep the normal cursor.
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else if (m_hotRect.StrictlyInside(mapFromGlobal(QCursor::pos()).x(),
                                        mapFromGlobal(QCursor::pos()).y())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    for (const auto& [id, control] : m_controls) {
        if (control->testAttribute(Qt::WA_TransparentForMouseEvents) || control == m_pathBox)
            continue;
        control->setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
    }
    // The path box's own cursor is the text cursor of an editable line.
    if (m_pathBox != nullptr) m_pathBox->setCursor(busy ? Qt::WaitCursor : Qt::IBeamCursor);
}

void CKestruneDlg::RunProcedure(const std::function<void(UpdaterContext&)>& procedure) {
    ShowBusy(true);
    const bool ran = m_runner.Run([&] { procedure(m_context); });
    ShowBusy(false);
    if (!ran) return;
    // Ticks that fell due meanwhile are not repeated: one brings the status up to date.
    if (m_runner.TakeHeldTick()) OnStatusTick();
}

void CKestruneDlg::OnConnect() {
    RunProcedure([](UpdaterContext& c) { irtouch::OnConnect(c); });
}

// Sleep and shutdown are held off while the controller is written, as on the command line. The
// hold is taken and let go on the procedure's worker, the thread that writes.
void CKestruneDlg::OnDownload() {
    RunProcedure([](UpdaterContext& c) {
        const WriteSleepHold hold(c, ProcedureKind::Download);
        irtouch::OnDownload(c);
    });
}

void CKestruneDlg::OnErase() {
    RunProcedure([](UpdaterContext& c) {
        const WriteSleepHold hold(c, ProcedureKind::Erase);
        irtouch::OnErase(c);
    });
}

void CKestruneDlg::OnDefault() {
    RunProcedure([](UpdaterContext& c) { irtouch::OnDefault(c); });
}

void CKestruneDlg::OnBrowse() {
    const std::unique_ptr<QFileDialog> dialog = MakeFirmwareFileDialog(this);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        AcceptFirmwareFile(m_context, ChosenPathBytes(dialog->selectedFiles().constFirst()));
    } else {
        CancelFirmwareChoice(m_context);
    }
}

void CKestruneDlg::OnChosenFile(const std::string& path) { AcceptFirmwareFile(m_context, path); }

void CKestruneDlg::OnOptions() { ExchangeFromControls(); }

void CKestruneDlg::OnPathChange() {
    m_context.state.m_filePath = PathBytes(m_pathBox->text());
    m_context.state.m_fileReady = 1;
}

void CKestruneDlg::OnDropFiles(const std::vector<std::string>& names) {
    DropFirmwareFiles(m_context, names);
}

void CKestruneDlg::OnInstructions() {
    updater::CAboutDlg instructions(this, m_dpiY);
    instructions.exec();
}

void CKestruneDlg::OnOk() {
    ExchangeFromControls();
    accept();
}

void CKestruneDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_runner.Running()) {
        // The wait cursor stays: a click on the icon would be dropped.
    } else if (m_hotRect.StrictlyInside(p.x(), p.y())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QDialog::mouseMoveEvent(event);
}

void CKestruneDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_hotRect.StrictlyInside(p.x(), p.y()))
        OnInstructions();
    QDialog::mousePressEvent(event);
}

void CKestruneDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Where the window has no system menu (Linux), the item is its context menu.
    if (!m_instructionsItem.ShowAsContextMenu(*event)) QDialog::contextMenuEvent(event);
}

void CKestruneDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CKestruneDlg::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        names.push_back(url.isLocalFile() ? ChosenPathBytes(url.toLocalFile())
                                          : url.toString().toStdString());
    }
    event->acceptProposedAction();
    // The drop is finished first: the program that the files came from waits until the drop
    // handler returns, and the messages of a drop wait for the user.
    QMetaObject::invokeMethod(
        this,
        [this, names] {
            // A procedure that started meanwhile takes no drop.
            if (!m_runner.Running()) OnDropFiles(names);
        },
        Qt::QueuedConnection);
}

void CKestruneDlg::keyPressEvent(QKeyEvent* event) {
    // Enter on a push button presses that button, and the path box keeps Enter for itself;
    // anywhere else (the Options box) it is the dialog's OK, which ends the program as Cancel
    // does, after taking the controls' values.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled()) button->click();
            return;
        }
        OnOk();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace irtouch
