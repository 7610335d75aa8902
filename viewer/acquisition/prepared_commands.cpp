/*
 * Builds each report in a local buffer and returns it by value, so preparing one touches no state
 * shared with the worker.
 */
#include "viewer/acquisition/prepared_commands.h"

#include <algorithm>

#include "link/viewer_protocol.h"

namespace irtouch {

Report BuildSettingsReport(const DeviceInfo& info, FramingMode framing) {
    Report report;
    BeginReport(report, kCommandFill, CMD_SETTINGS);
    std::copy(info.bytes.begin(), info.bytes.end(), report.begin() + kPayloadOffset);
    // Sealed last, so that the checksum is computed with the record already in place.
    if (framing == FramingMode::Checked) SealReport(report);
    return report;
}

Report BuildPreparedCommand(uint8_t code, FramingMode framing) {
    Report report;
    BeginReport(report, kCommandFill, code);
    if (framing == FramingMode::Checked) SealReport(report);
    return report;
}

}  // namespace irtouch
