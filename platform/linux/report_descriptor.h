#pragma once
// Parses a HID report descriptor into its top-level collections and the report lengths each one
// would have under the Windows HID driver, so that the Linux backend reports the same
// capabilities as the Windows one for the same device. The bytes come from the device, so every
// malformation is answered with an error message rather than trusted.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace irtouch {

struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Byte lengths including the report-id byte, or 0 when the collection has no item of the kind.
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    // Report ids of the data items inside the collection, ascending; empty when the descriptor
    // uses no report ids.
    std::vector<uint8_t> reportIds;
};

struct ReportDescriptorInfo {
    std::vector<TopLevelCollection> collections;  // empty when the descriptor was refused
    std::string error;                            // why it was refused; empty on success

    bool Ok() const { return error.empty(); }
};

ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> bytes);

}  // namespace irtouch
