#pragma once
// SettingsForm: the settings row of the viewer's window bound to the settings handlers. It reads
// what the check boxes, the percentage box and the edits show into the handlers' terms, runs the
// handler a control's notification calls for, and fills the controls back from the handlers'
// answer without running any handler in turn.

#include <functional>
#include <optional>

#include "viewer/display/settings_handlers.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
class QWidget;

namespace irtouch {

class SettingsForm {
public:
    // `control` finds the window's controls by id; they exist for as long as the form.
    SettingsForm(const std::function<QWidget*(int id)>& control, SettingsHandlers& handlers);

    // Calls `notify` with a control's id whenever a control of the row notifies the window: a
    // click on Refresh, Threshold, Auto Stop, ABS, Absdiff, Reldiff or Base Line, a change in
    // one of the edits, a percentage picked. `receiver` owns the connections.
    void ConnectNotifications(QObject* receiver, const std::function<void(int id)>& notify);
    // The bound values as the window starts: the percentage item, the Auto Stop limit, and 0 in
    // the value and offset edits.
    void ShowInitialValues();
    // A control of the row changed (id 1011 to 1023, 1036); nothing while the form fills the
    // controls itself. What the handler said, for the window to show when it refused a value.
    std::optional<ExchangeResult> OnNotification(int id);
    // Validates the controls and copies their settings into the device information.
    ExchangeResult ReadIntoDeviceInfo() { return m_handlers.ReadSettingsFromControls(Read()); }
    // The device information arrived or changed: the controls show it.
    void FillFromDeviceInfo();

private:
    SettingsControls Read() const;
    void Write(const SettingsControls& controls);
    void WriteModes(const SettingsControls& controls);

    std::function<QWidget*(int id)> m_control;
    SettingsHandlers& m_handlers;
    QCheckBox* m_threshold;
    QCheckBox* m_abs;
    QCheckBox* m_absdiff;
    QCheckBox* m_reldiff;
    QCheckBox* m_autoStop;
    QCheckBox* m_baseLine;
    QComboBox* m_percent;
    QLineEdit* m_absValue;
    QLineEdit* m_absdiffValue;
    QLineEdit* m_limit;
    QLineEdit* m_xo;
    QLineEdit* m_yo;
    bool m_filling = false;
};

}  // namespace irtouch
