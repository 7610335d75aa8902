/*
 * Carries the settings between the widgets and the handlers as one SettingsControls value: Read
 * takes a snapshot of the row, a handler works on it, and Write or WriteModes puts values back.
 * ConnectNotifications turns widget signals into control ids, and OnNotification picks the handler
 * for an id. Both directions share m_filling, which is set while the form writes to its widgets so
 * that signals raised by the writing reach no handler.
 */
#include "viewer/app/settings_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

namespace {

// The cast is unchecked, so the control behind `id` must really be a Widget; another type would be
// undefined behaviour.
template <typename Widget>
Widget* Find(const std::function<QWidget*(int id)>& control, int id) {
    return static_cast<Widget*>(control(id));
}

}  // namespace

SettingsForm::SettingsForm(const std::function<QWidget*(int id)>& control,
                           SettingsHandlers& handlers)
    : m_control(control),
      m_handlers(handlers),
      m_threshold(Find<QCheckBox>(control, IDC_THRESHOLD)),
      m_abs(Find<QCheckBox>(control, IDC_ABS)),
      m_absdiff(Find<QCheckBox>(control, IDC_ABSDIFF)),
      m_reldiff(Find<QCheckBox>(control, IDC_RELDIFF)),
      m_autoStop(Find<QCheckBox>(control, IDC_AUTO_STOP)),
      m_baseLine(Find<QCheckBox>(control, IDC_BASE_LINE)),
      m_percent(Find<QComboBox>(control, IDC_PERCENT)),
      m_absValue(Find<QLineEdit>(control, IDC_ABS_VALUE)),
      m_absdiffValue(Find<QLineEdit>(control, IDC_ABSDIFF_VALUE)),
      m_limit(Find<QLineEdit>(control, IDC_AUTO_STOP_LIMIT)),
      m_xo(Find<QLineEdit>(control, IDC_XO)),
      m_yo(Find<QLineEdit>(control, IDC_YO)) {}

void SettingsForm::ConnectNotifications(QObject* receiver,
                                        const std::function<void(int id)>& notify) {
    // A click signal comes from the user's action and not from setChecked, so writing the boxes
    // does not raise it.
    for (int id : {IDC_REFRESH, IDC_THRESHOLD, IDC_AUTO_STOP, IDC_ABS, IDC_ABSDIFF, IDC_RELDIFF,
                   IDC_BASE_LINE}) {
        QObject::connect(Find<QAbstractButton>(m_control, id), &QAbstractButton::clicked, receiver,
                         [notify, id] { notify(id); });
    }
    // Unlike the clicks above, textChanged also fires when setText changes the text, which is why
    // OnNotification needs the m_filling test.
    for (int id : {IDC_ABS_VALUE, IDC_ABSDIFF_VALUE, IDC_AUTO_STOP_LIMIT, IDC_XO, IDC_YO}) {
        QObject::connect(Find<QLineEdit>(m_control, id), &QLineEdit::textChanged, receiver,
                         [notify, id] { notify(id); });
    }
    // The signal comes when the user picks an item, even the current one again, and not from
    // setCurrentIndex.
    QObject::connect(m_percent, &QComboBox::activated, receiver,
                     [notify] { notify(IDC_PERCENT); });
}

// Fields not assigned here keep the defaults of SettingsControls, and Write shows those too.
void SettingsForm::ShowInitialValues() {
    SettingsControls initial;
    initial.percentIndex = m_handlers.Bound().percentIndex;
    initial.absdiffText = "0";
    initial.absText = "0";
    initial.xoText = "0";
    initial.yoText = "0";
    initial.limitText = std::to_string(m_handlers.Bound().autoStopLimit);
    Write(initial);
}

std::optional<ExchangeResult> SettingsForm::OnNotification(int id) {
    if (m_filling) return std::nullopt;
    SettingsControls controls = Read();
    switch (id) {
        case IDC_REFRESH: m_handlers.OnRefresh(); return ExchangeResult{};
        case IDC_THRESHOLD: return m_handlers.OnThreshold(controls);
        case IDC_ABS:
        case IDC_ABSDIFF:
        case IDC_RELDIFF: {
            const ExchangeResult result = m_handlers.OnMode(id, controls);
            // OnMode changed the snapshot, not the widgets, so the three boxes are written back
            // even when the result is a refusal.
            WriteModes(controls);
            return result;
        }
        case IDC_XO:
        case IDC_YO: return m_handlers.OnOffset(id, controls);
        case IDC_BASE_LINE: return m_handlers.OnBaseLine(controls);
        // Takes Auto Stop and its limit, the percentage, and the two value edits.
        default: return m_handlers.OnAutoStopOrValue(controls);
    }
}

void SettingsForm::FillFromDeviceInfo() {
    // Starting from what the row shows means that any field the handler leaves alone is written
    // back unchanged.
    SettingsControls controls = Read();
    m_handlers.FillControlsFromRecord(controls);
    Write(controls);
}

SettingsControls SettingsForm::Read() const {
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

void SettingsForm::Write(const SettingsControls& c) {
    // Filling the controls from the program runs none of their handlers.
    m_filling = true;
    m_threshold->setChecked(c.threshold);
    WriteModes(c);
    m_autoStop->setChecked(c.autoStop);
    // An index of -1, as Read gives for no selection, clears the selection again.
    m_percent->setCurrentIndex(c.percentIndex);
    m_absdiffValue->setText(QString::fromStdString(c.absdiffText));
    m_absValue->setText(QString::fromStdString(c.absText));
    m_xo->setText(QString::fromStdString(c.xoText));
    m_yo->setText(QString::fromStdString(c.yoText));
    m_limit->setText(QString::fromStdString(c.limitText));
    m_filling = false;
}

void SettingsForm::WriteModes(const SettingsControls& c) {
    // The three modes exclude each other: the handler unticked the two not clicked.
    const bool filling = m_filling;
    m_filling = true;
    m_abs->setChecked(c.abs);
    m_absdiff->setChecked(c.absdiff);
    m_reldiff->setChecked(c.reldiff);
    // Put back rather than cleared: when Write is the caller the flag must stay set, because its
    // setText calls are still to come.
    m_filling = filling;
}

}  // namespace irtouch
