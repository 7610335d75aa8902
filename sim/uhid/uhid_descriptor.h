#pragma once
// The report descriptor a simulated controller shows the kernel when it runs as a real HID device:
// one vendor-defined application collection (usage page 0xFF00, usage 1) with report id 5, whose
// input and output reports have the controller's report length counting the id byte.

#include <cstdint>
#include <vector>

namespace irtouch::sim {

inline constexpr uint16_t kControllerUsagePage = 0xFF00;
inline constexpr uint16_t kControllerUsage = 0x0001;

// `reportLength` counts the report id and the data items carry one byte less; a length of 1 (the
// id alone) still declares one data byte, since an item without bytes would declare no report.
std::vector<uint8_t> ControllerReportDescriptor(uint8_t reportLength);

}  // namespace irtouch::sim
