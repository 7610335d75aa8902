#pragma once
// The reports that the window prepares for the worker to send: the settings write carrying the
// whole DeviceInfo, and the power and gain commands without payload. Fill 0x00; the checksum only
// in checked framing.

#include "link/report_frame.h"
#include "link/viewer_protocol.h"
#include "viewer/acquisition/device_info.h"

namespace irtouch {

Report BuildSettingsReport(const DeviceInfo& info, FramingMode framing);
Report BuildPreparedCommand(uint8_t code, FramingMode framing);

}  // namespace irtouch
