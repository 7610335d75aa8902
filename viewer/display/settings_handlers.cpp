/*
 * Carries changes in the settings controls into the shared state: the device record, the display
 * settings, the Auto Stop pair and the pending command. Handlers that take the controls first run
 * the exchange into m_bound, then copy from there, and return the exchange result only at the end,
 * so a text that fails to parse is reported while the other copies still happen. Check boxes
 * bypass m_bound and are read straight from the controls. The settings write is built from the
 * record, so the record has to be updated first. FillControlsFromRecord goes the other way.
 */
#include "viewer/display/settings_handlers.h"

#include "viewer/acquisition/prepared_commands.h"
#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

ExchangeResult SettingsHandlers::ReadSettingsFromControls(const SettingsControls& controls) {
    // A failed value does not stop the handler: the values are copied as they now stand.
    const ExchangeResult result = ExchangeFromControls(controls, m_bound);
    CopyDeviceInfoFields(controls);
    return result;
}

void SettingsHandlers::CopyDeviceInfoFields(const SettingsControls& controls) {
    const BoundValues& b = m_bound;
    m_context.deviceInfo.Update([&](DeviceInfo& info) {
        info[DeviceInfo::kAbsValue] = b.absValue;
        info[DeviceInfo::kAbsOn] = controls.abs ? 1 : 0;
        info[DeviceInfo::kAbsdiffValue] = b.absdiffValue;
        info[DeviceInfo::kAbsdiffOn] = controls.absdiff ? 1 : 0;
        // The index can be -1, since the exchange accepts a combo without a selection, so the
        // conversion must cope with it.
        info[DeviceInfo::kReldiffCode] = ReldiffCodeForIndex(b.percentIndex);
        info[DeviceInfo::kReldiffOn] = controls.reldiff ? 1 : 0;
        info[DeviceInfo::kXo] = b.xo;
        info[DeviceInfo::kYo] = b.yo;
    });
}

void SettingsHandlers::PrepareSettingsWrite(bool mark) {
    const Report report = BuildSettingsReport(m_context.deviceInfo.Load(), m_context.Framing());
    m_context.pendingCommand.Store(report, CMD_SETTINGS, mark);
}

ExchangeResult SettingsHandlers::OnThreshold(const SettingsControls& controls) {
    const ExchangeResult result = ExchangeFromControls(controls, m_bound);
    m_display.Update([&](DisplaySettings& d) { d.thresholdLineShown = controls.threshold ? 1 : 0; });
    CopyDeviceInfoFields(controls);
    return result;
}

ExchangeResult SettingsHandlers::OnAutoStopOrValue(const SettingsControls& controls) {
    const ExchangeResult result = ExchangeFromControls(controls, m_bound);
    m_context.autoStopEnabled.store(controls.autoStop ? 1 : 0);
    // The limit is parsed last, so an earlier failure leaves it unchanged: with XO at "300" and
    // the limit text at "5000", a bound limit of 2800 is stored again, while the check box above
    // still takes effect.
    m_context.autoStopLimit.store(m_bound.autoStopLimit);
    m_display.Update([&](DisplaySettings& d) { d.thresholdLineShown = controls.threshold ? 1 : 0; });
    CopyDeviceInfoFields(controls);
    return result;
}

ExchangeResult SettingsHandlers::OnMode(int control, SettingsControls& controls) {
    // The three modes exclude one another only through the clicks: the clicked box keeps the
    // state the click gave it, the other two are cleared.
    if (control != IDC_ABS) controls.abs = false;
    if (control != IDC_ABSDIFF) controls.absdiff = false;
    if (control != IDC_RELDIFF) controls.reldiff = false;
    // Must follow the clearing, because this call copies the boxes into the record. Clicking
    // Absdiff on while ABS is on stores kAbsOn 0 and kAbsdiffOn 1; clicking the active box off
    // leaves all three at 0.
    return OnAutoStopOrValue(controls);
}

ExchangeResult SettingsHandlers::OnOffset(int control, const SettingsControls& controls) {
    // Reset for a settings write: the next complete frame becomes the reference. The slot itself
    // is refilled in one step by PrepareSettingsWrite below.
    m_context.workerState.store(WorkerState::Streaming);
    m_context.referenceTaken.store(0);

    const ExchangeResult result = ExchangeFromControls(controls, m_bound);
    m_display.Update([&](DisplaySettings& d) { d.thresholdLineShown = controls.threshold ? 1 : 0; });
    m_context.autoStopEnabled.store(controls.autoStop ? 1 : 0);
    m_context.autoStopLimit.store(m_bound.autoStopLimit);
    CopyDeviceInfoFields(controls);
    const uint8_t value = control == IDC_XO ? m_bound.xo : m_bound.yo;
    // The record already holds the new fields here, so the report carries them. An offset of 0
    // still replaces the stored report, but unmarked; after a failed parse the previous offset
    // decides.
    PrepareSettingsWrite(value != 0);
    return result;
}

ExchangeResult SettingsHandlers::OnBaseLine(const SettingsControls& controls) {
    const ExchangeResult result = ExchangeFromControls(controls, m_bound);
    CopyDeviceInfoFields(controls);
    // Cleared whether the box was switched on or off.
    m_context.deviceInfo.Update([](DeviceInfo& info) { info[DeviceInfo::kOutputSelect] = 0; });
    m_display.Update([&](DisplaySettings& d) { d.baseLineShown = controls.baseLine ? 1 : 0; });
    return result;
}

void SettingsHandlers::OnCellWidthDelta(int delta) {
    m_display.Update([&](DisplaySettings& d) { d.ApplyCellWidthDelta(delta); });
}

void SettingsHandlers::FillControlsFromRecord(SettingsControls& controls) {
    const DeviceInfo info = m_context.deviceInfo.Load();
    // Refilling m_bound as well means a later failed exchange falls back to the record's values.
    m_bound.absdiffValue = info[DeviceInfo::kAbsdiffValue];
    m_bound.absValue = info[DeviceInfo::kAbsValue];
    m_bound.xo = info[DeviceInfo::kXo];
    m_bound.yo = info[DeviceInfo::kYo];
    m_bound.autoStopLimit = m_context.autoStopLimit.load();

    // to_string widens the byte to int, so 65 becomes "65", not a letter.
    controls.absdiffText = std::to_string(m_bound.absdiffValue);
    controls.absText = std::to_string(m_bound.absValue);
    controls.xoText = std::to_string(m_bound.xo);
    controls.yoText = std::to_string(m_bound.yo);
    controls.limitText = std::to_string(m_bound.autoStopLimit);

    controls.autoStop = m_context.autoStopEnabled.load() != 0;
    controls.threshold = m_display.Load().thresholdLineShown != 0;
    controls.abs = info[DeviceInfo::kAbsOn] != 0;
    controls.absdiff = info[DeviceInfo::kAbsdiffOn] != 0;
    controls.reldiff = info[DeviceInfo::kReldiffOn] != 0;

    controls.percentIndex = IndexForReldiffCode(info[DeviceInfo::kReldiffCode]);
    m_bound.percentIndex = controls.percentIndex;
}

// The same reset as in OnOffset, but with no exchange and no settings write.
void SettingsHandlers::OnRefresh() {
    m_context.workerState.store(WorkerState::Streaming);
    m_context.referenceTaken.store(0);
}

}  // namespace irtouch
