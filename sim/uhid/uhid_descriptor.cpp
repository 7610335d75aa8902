#include "sim/uhid/uhid_descriptor.h"

#include "link/report_frame.h"

namespace irtouch::sim {

std::vector<uint8_t> ControllerReportDescriptor(uint8_t reportLength) {
    const uint8_t dataBytes = reportLength > 1 ? static_cast<uint8_t>(reportLength - 1) : 1;
    return {
        0x06, kControllerUsagePage & 0xFF, kControllerUsagePage >> 8,  // Usage Page
        0x09, kControllerUsage,                                       // Usage
        0xA1, 0x01,                                                   // Collection (Application)
        0x85, REPORT_ID,                                              //   Report ID
        0x15, 0x00,                                                   //   Logical Minimum (0)
        0x26, 0xFF, 0x00,                                             //   Logical Maximum (255)
        0x75, 0x08,                                                   //   Report Size (8)
        0x95, dataBytes,                                              //   Report Count
        0x09, kControllerUsage,                                       //   Usage
        0x81, 0x02,                                                   //   Input (Data, Var, Abs)
        0x09, kControllerUsage,                                       //   Usage
        0x91, 0x02,                                                   //   Output (Data, Var, Abs)
        0xC0,                                                         // End Collection
    };
}

}  // namespace irtouch::sim
