#pragma once
// What the settings controls' handlers do, in their order, without a window: each takes what the
// controls show, validates and reads the bound values, and writes DeviceInfo, DisplaySettings,
// the Auto Stop pair and PendingCommand. The window calls them from its notifications and shows
// the returned message (if any) with the focus on the named control.

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/settings_exchange.h"

namespace irtouch {

class SettingsHandlers {
public:
    SettingsHandlers(AcquisitionContext& context, SharedDisplaySettings& display)
        : m_context(context), m_display(display) {}

    BoundValues& Bound() { return m_bound; }

    // Validates and reads the bound values, then copies the settings fields of DeviceInfo from
    // them and from the mode check boxes.
    ExchangeResult ReadSettingsFromControls(const SettingsControls& controls);

    // Places a settings write carrying the whole DeviceInfo into PendingCommand; the worker sends
    // it only when `mark` is true.
    void PrepareSettingsWrite(bool mark);

    ExchangeResult OnThreshold(const SettingsControls& controls);
    // Auto Stop clicked; edits 1013, 1014, 1015 changed; a percentage selected.
    ExchangeResult OnAutoStopOrValue(const SettingsControls& controls);
    // ABS, Absdiff or Reldiff clicked (`control` 1018, 1019 or 1020): the other two are
    // unchecked in `controls` first, and the window shows them so.
    ExchangeResult OnMode(int control, SettingsControls& controls);
    // XO or YO changed (`control` 1016 or 1017).
    ExchangeResult OnOffset(int control, const SettingsControls& controls);
    ExchangeResult OnBaseLine(const SettingsControls& controls);
    void OnCellWidthDelta(int delta);
    void OnRefresh();

    // The device-information notification: the record, the Auto Stop pair and the threshold
    // switch shown in the controls (bound values first, then the edit texts, the check boxes and
    // the combo). Changes neither DeviceInfo nor PendingCommand; the window fills its controls
    // from `controls` without running any handler.
    void FillControlsFromRecord(SettingsControls& controls);

private:
    void CopyDeviceInfoFields(const SettingsControls& controls);

    AcquisitionContext& m_context;
    SharedDisplaySettings& m_display;
    BoundValues m_bound;
};

}  // namespace irtouch
