#pragma once
// The test-mode buttons: FTF, LEFT and RIGHT choose the controller's test output and carry the
// viewer's settings to it; Z-PWR, E-PWR, Z-AGC and E-AGC send a power or gain command. None of
// them talks to the controller: each prepares PendingCommand, which the worker sends after the
// frame it is reading.

#include <functional>

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

inline constexpr const char* kTextLeftSignal = "It is outputing left-perspective signal......";
inline constexpr const char* kTextRightSignal = "It is outputing right-perspective signal......";

// FTF (1002), LEFT (1003) or RIGHT (1004). `readControls` validates the window's bound values
// and copies the settings fields of DeviceInfo from the controls; it runs after the reference is
// reset and before outputSelect is set and the report is built.
ControlUpdate OnOutputButton(int button, AcquisitionContext& context,
                             const std::function<void()>& readControls);

// Z-PWR (1005), E-PWR (1006), Z-AGC (1022) or E-AGC (1026).
void OnPowerOrGainButton(int button, AcquisitionContext& context);

}  // namespace irtouch
