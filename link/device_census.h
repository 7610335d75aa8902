#pragma once
// The device census: which known controller the system currently sees, as the one-line device
// information text both programs show. It walks every present device, upper-cases each instance
// ID and stops at the first that begins with one of a fixed list of prefixes. It is informational
// only: nothing else depends on what it finds.
//
// The census decides and the window applies: TakeDeviceCensus touches no window, so the logic is
// tested on its own and each program shows the result through its own message-box seam.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device_lister.h"

namespace irtouch {

enum class CensusProgram { Viewer, Updater };

// The texts of the message box, word for word as the programs have always shown them (the
// misspelt "Deivce" included), because users and support staff quote them.
inline constexpr std::string_view kCensusListFailedMessage = "Failed Get System Device List!!!:(";
inline constexpr std::string_view kCensusIdFailedMessage =
    "Failed Get Deivce String Descriptor!!!:(";

// The updater labels the line it shows; the viewer shows the bare ID.
inline constexpr std::string_view kCensusUpdaterLabel = "Dev Info:";
inline constexpr std::string_view kCensusLineEnd = "\r\n";

// An instance ID is read into a buffer of this many characters, its terminator included, so an ID
// of this length or longer cannot be read.
inline constexpr std::size_t kInstanceIdBufferLength = 260;

struct CensusRow {
    std::string_view prefix;
    bool inViewer;
    bool inUpdater;
    // An ID that also begins with this is not matched by the row and goes on to the next rows;
    // empty for none. It keeps devices of product 0x8888, which are never the controller, from
    // being reported as the first vendor's.
    std::string_view unless;
};

// Tested in this order against the upper-cased ID; the first row that matches wins. A row matches
// when the ID begins with its prefix, so an ID shorter than the prefix never matches.
inline constexpr std::array<CensusRow, 14> kCensusRows{{
    {"USB\\VID_1AAD", true, true, "USB\\VID_1AAD&PID_8888"},
    {"USB\\VID_1FF7", true, true, {}},
    {"USB\\VID_0001", true, true, {}},
    {"USB\\VID_6615", true, true, {}},
    {"USB\\VID_10C4", true, false, {}},
    {"USB\\VID_1EF1", true, true, {}},
    {"USB\\VID_2309", true, true, {}},
    {"USB\\VID_AAEC", true, true, {}},
    {"USB\\VID_1818", true, true, {}},
    {"USB\\VID_8888&PID_0006", true, false, {}},
    {"USB\\VID_DF", true, true, {}},  // every vendor 0xDF00-0xDFFF
    {"USB\\VID_8342", true, true, {}},
    {"USB\\VID_05AC&PID_F8FF", true, true, {}},
    {"USB\\VID_05AC&PID_F6FF", true, true, {}},
}};

// After the table the updater tests one more prefix, "USB\VID_%04X&PID_%04X" made of the identity
// it was configured with (upper-case hex), but only while that vendor id is non-zero.

struct CensusResult {
    bool setField = false;  // whether the device-information field takes `fieldText`
    std::string fieldText;  // empty, or the line of the first known device
    std::string message;    // for a message box; empty for none
    bool ok = false;        // false only when the device list could not be obtained

    // The field's text without its line end, for a one-line label or a console line.
    std::string DisplayLine() const {
        const bool ended = fieldText.size() >= kCensusLineEnd.size() &&
                           fieldText.compare(fieldText.size() - kCensusLineEnd.size(),
                                             kCensusLineEnd.size(), kCensusLineEnd) == 0;
        return ended ? fieldText.substr(0, fieldText.size() - kCensusLineEnd.size()) : fieldText;
    }
};

// Outcomes: a known device is found (its line, no message); none is (an empty line, replacing
// whatever the field showed); the list cannot be obtained (message, field untouched, not ok); an
// instance ID cannot be read (message, then an empty line: the devices after it are not looked
// at, even one that would have matched).
CensusResult TakeDeviceCensus(DeviceLister& lister, CensusProgram program,
                              uint16_t configuredVid = 0, uint16_t configuredPid = 0);

}  // namespace irtouch
