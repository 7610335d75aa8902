#pragma once
// The data exchange of the settings controls: the window's bound values read from the controls
// in a fixed order, each checked as the dialog framework checks it, with its messages. At the
// first value that fails, the exchange stops: that value and every later one keep their
// previous contents, and the caller shows the message and moves the focus to that control.

#include <cstdint>
#include <string>

namespace irtouch {

inline constexpr const char* kMessageByteRange = "Enter an integer between 0 and 255.";
inline constexpr const char* kMessagePositiveInteger = "Enter a positive integer.";
inline constexpr const char* kMessageRangeTemplate = "Enter an integer between %1 and %2.";
inline constexpr uint32_t kAutoStopLimitMax = 10000000;

// What the settings controls show right now.
struct SettingsControls {
    bool threshold = false;  // 1012
    bool abs = false;        // 1018
    bool absdiff = false;    // 1019
    bool reldiff = false;    // 1020
    bool autoStop = false;   // 1021
    bool baseLine = false;   // 1036
    int percentIndex = -1;   // 1023; -1: no selection
    std::string absdiffText;  // 1014
    std::string absText;      // 1013
    std::string xoText;       // 1016
    std::string yoText;       // 1017
    std::string limitText;    // 1015
};

// The window's bound values, kept between exchanges.
struct BoundValues {
    int percentIndex = 0;
    uint8_t absdiffValue = 0;
    uint8_t absValue = 0;
    uint8_t xo = 0;
    uint8_t yo = 0;
    uint32_t autoStopLimit = 2800;
};

struct ExchangeResult {
    bool ok = true;
    int failedControl = 0;  // the control to focus when !ok
    std::string message;    // the message box text when !ok
};

// Reads the controls into `values` in the order 1012, 1018, 1019, 1020, 1023, 1014, 1013, 1016,
// 1017, 1015, stopping at the first value that fails.
ExchangeResult ExchangeFromControls(const SettingsControls& controls, BoundValues& values);

// "Enter an integer between %1 and %2." with the bounds put in.
std::string RangeMessage(uint32_t low, uint32_t high);

}  // namespace irtouch
