/*
 * Puts an updater window under a test's control without a user or real hardware. A rig supplies
 * the simulated bus and a lister that counts its walks; the window is built on such a pair, given
 * by reference, so both must outlive it. Tests then read the controls by id, run status ticks by
 * hand and send drops as Qt events, while message boxes are recorded instead of shown.
 */
#pragma once
// One updater window on a platform and device list that the test owns, with recording message
// boxes and a stopped status timer; and a simulated bus to put it on.

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "tests/updater/app/window_test_support.h"
#include "updater/app/kestrune_controls.h"
#include "updater/app/kestrune_dlg.h"
#include "updater/app/path_box.h"

namespace irtouch::testing {

inline sim::ControllerOptions Controller(uint16_t vid, uint16_t pid) {
    sim::ControllerOptions o;
    o.vendorId = vid;
    o.productId = pid;
    o.latencyUs = 0;
    return o;
}
// A controller that the updater counts as one in download mode.
inline sim::ControllerOptions DownloadIds(uint16_t vid = 0xDF51) { return Controller(vid, vid); }
inline sim::ControllerOptions Touchscreen() { return Controller(0x1AAD, 0x000F); }

using Controllers = std::vector<sim::ControllerOptions>;

// One window; the platform and device list belong to the test.
struct Window {
    Window(HidPlatform& platform, DeviceLister& lister, const std::string& settingsPath = {},
           bool startTimer = false) {
        UpdaterEnvironment env;
        env.platform = &platform;
        env.lister = &lister;
        env.boxes = &boxes;
        // With no path given, the settings name falls in this window's own temporary folder, so
        // windows don't share settings by default.
        env.settingsPath = settingsPath.empty() ? files.Path("none.ini") : settingsPath;
        env.startStatusTimer = startTimer;
        dialog = std::make_unique<CKestruneDlg>(env);
    }
    QString Title() const { return dialog->windowTitle(); }
    bool Enabled(int id) const { return dialog->Control(id)->isEnabled(); }
    // Connect, Download, Erase, Default.
    std::vector<bool> Actions() const {
        return {Enabled(IDC_CONNECT), Enabled(IDC_DOWNLOAD), Enabled(IDC_ERASE),
                Enabled(IDC_DEFAULT)};
    }
    QString Text(int id) const {
        QWidget* w = dialog->Control(id);
        // The casts try each kind of control in turn; a control of any other kind gives an empty
        // string, the same as one with no text.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        return {};
    }
    PathBox* Path() const { return static_cast<PathBox*>(dialog->Control(IDC_PATH)); }
    QProgressBar* Progress() const {
        return static_cast<QProgressBar*>(dialog->Control(IDC_PROGRESS));
    }
    QPushButton* Button(int id) const { return static_cast<QPushButton*>(dialog->Control(id)); }
    UpdaterState& State() { return dialog->Context().state; }
    // Calls the tick handler directly, so the status advances exactly n times with no waiting;
    // Tick(3) runs it three times before returning.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) dialog->OnStatusTick();
    }
    void Drop(const std::vector<std::string>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        // A refused enter ends only this helper: the drop is not sent and the test is marked
        // failed, but the calling test carries on.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &drop);
        // The drop is handled once the drop itself has finished.
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the dialog goes first, while the boxes it was
    // given a pointer to still exist. Keep it declared last.
    TempFiles files;
    RecordingBoxes boxes;
    std::unique_ptr<CKestruneDlg> dialog;
};

struct SimRig {
    explicit SimRig(const Controllers& controllers = {Touchscreen()}) {
        for (const auto& c : controllers) bus.AddController(c);
    }
    // The order matters: simLister is built from bus, and lister from simLister's address. The
    // constructor's body adds the controllers after all three exist.
    sim::SimBus bus;
    sim::SimDeviceLister simLister{bus};
    CountingLister lister{&simLister};
};

}  // namespace irtouch::testing
