#include "link/device_census.h"

#include <vector>

namespace irtouch {

namespace {

// Instance IDs are ASCII; only a-z are folded, so no locale can change what matches.
std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool RowMatches(const CensusRow& row, std::string_view upperId) {
    if (!upperId.starts_with(row.prefix)) return false;
    return row.unless.empty() || !upperId.starts_with(row.unless);
}

// `configuredPrefix` is empty when the program tests no such row.
bool IsKnownDevice(std::string_view upperId, CensusProgram program,
                   std::string_view configuredPrefix) {
    for (const CensusRow& row : kCensusRows) {
        const bool present = program == CensusProgram::Viewer ? row.inViewer : row.inUpdater;
        if (present && RowMatches(row, upperId)) return true;
    }
    return !configuredPrefix.empty() && upperId.starts_with(configuredPrefix);
}

}  // namespace

CensusResult TakeDeviceCensus(DeviceLister& lister, CensusProgram program, uint16_t configuredVid,
                              uint16_t configuredPid) {
    CensusResult result;
    std::vector<DeviceEntry> devices;
    if (!lister.ListDevices(devices)) {
        result.message = kCensusListFailedMessage;
        return result;
    }

    const bool updater = program == CensusProgram::Updater;
    const std::string configuredPrefix =
        updater && configuredVid != 0 ? UsbIdentityPrefix(configuredVid, configuredPid) : "";

    for (const DeviceEntry& device : devices) {
        // An ID that does not fit the buffer with its terminator is as unreadable as one the
        // system refused to give; either ends the walk, as later devices are not looked at.
        if (!device.idReadable || device.instanceId.size() >= kInstanceIdBufferLength) {
            result.message = kCensusIdFailedMessage;
            break;
        }
        const std::string upperId = ToUpperAscii(device.instanceId);
        if (!IsKnownDevice(upperId, program, configuredPrefix)) continue;
        if (updater) result.fieldText = kCensusUpdaterLabel;
        result.fieldText += upperId;
        result.fieldText += kCensusLineEnd;
        break;
    }

    result.setField = true;
    result.ok = true;
    return result;
}

}  // namespace irtouch
