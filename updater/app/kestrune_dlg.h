#pragma once
// CKestruneDlg: the updater's one window (template 102). It owns the state that the procedures
// share, follows the attached controllers every 500 ms, and routes each control to the logic in
// updater/firmware and device_status; itself it decides only texts, enabling and layout.
//
// Connect, Download, Erase and Default run through a ProcedureRunner: off the window's thread,
// with the window painting and taking no input meanwhile, and with status ticks held except
// inside the procedure's own message boxes.

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "composition/system_menu_item.h"
#include "link/hid_channel.h"
#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "updater/firmware/device_status.h"
#include "updater/app/dialog_units.h"
#include "updater/app/message_boxes.h"
#include "updater/app/procedure_runner.h"
#include "updater/app/window_procedure_view.h"
#include "updater/firmware/updater_context.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace irtouch {

class PathBox;

struct UpdaterEnvironment {
    HidPlatform* platform = nullptr;
    DeviceLister* lister = nullptr;
    UpdaterMessageBoxes* boxes = nullptr;
    // Read once at start-up; a file that cannot be opened configures nothing.
    std::string settingsPath = kSettingsFileName;
    // Tests drive the ticks themselves and leave the timer stopped.
    bool startStatusTimer = true;
};

class CKestruneDlg final : public QDialog {
public:
    explicit CKestruneDlg(const UpdaterEnvironment& environment, QWidget* parent = nullptr);
    ~CKestruneDlg() override;

    QWidget* Control(int id) const;
    UpdaterContext& Context() { return m_context; }
    const QTimer& StatusTimer() const { return *m_statusTimer; }
    EdgeRect HotRect() const { return m_hotRect; }
    uint8_t BlinkPhase() const { return m_blinkPhase; }
    bool ProcedureRunning() const { return m_runner.Running(); }

    // Handlers, public so tests drive them as the controls and the timer do.
    void OnBrowse();
    void OnConnect();
    void OnDownload();
    void OnErase();
    void OnDefault();
    void OnOptions();
    void OnPathChange();
    void OnDropFiles(const std::vector<std::string>& names);
    void OnStatusTick();
    void OnInstructions();
    // A firmware file named when the program was started: taken as if chosen with Browse.
    void OnChosenFile(const std::string& path);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void InitDialog();
    void ExchangeToControls();
    void ExchangeFromControls();
    void OnOk();
    void RefreshDeviceStatus(RefreshForm form);
    void RunCensus();
    void RunProcedure(const std::function<void(UpdaterContext&)>& procedure);
    // The wait cursor over the window and its controls while a procedure runs.
    void ShowBusy(bool busy);
    void ShowPath();

    UpdaterEnvironment m_env;
    HidChannel m_channel;
    ProcedureRunner m_runner{this};
    WindowMessages m_messages;
    UpdaterContext m_context;
    std::unique_ptr<WindowProcedureView> m_view;
    ConfiguredDevice m_configured;
    uint8_t m_blinkPhase = 0;
    bool m_censusBoxOpen = false;
    int m_dpiY = 96;

    std::map<int, QWidget*> m_controls;
    PathBox* m_pathBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_options = nullptr;
    QLabel* m_deviceInfo = nullptr;
    QTimer* m_statusTimer = nullptr;
    EdgeRect m_hotRect;
    SystemMenuItem m_instructionsItem;
};

}  // namespace irtouch
