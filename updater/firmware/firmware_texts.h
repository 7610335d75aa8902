#pragma once
// The updater's fixed texts about firmware files, as the user reads them. A carriage return and
// line feed of the original texts is a plain line feed here.

#include <string_view>

namespace irtouch {

inline constexpr std::string_view kTextPathUnavailable = "The file path is unavailable!";
inline constexpr std::string_view kTextPathPrompt = "Please open your firmware file......";
inline constexpr std::string_view kTextNoMemory = "memory allocation failed!!!";
inline constexpr std::string_view kTextOpenFileFailed =
    "Open file failed!!!\n \n Please select other firmware files...";
inline constexpr std::string_view kTextCheckFailed =
    "Check failed, the file has been destroyed.!!!\n \nPlease select other firmware files...";
// A header whose own length lies outside 2 to 1024 bytes; the length goes between the two parts.
inline constexpr std::string_view kTextHeaderLengthBefore =
    "Check failed, the file's header gives its length as ";
inline constexpr std::string_view kTextHeaderLengthAfter =
    " bytes; a header is 2 to 1024 bytes long.!!!\n \nPlease select other firmware files...";
inline constexpr std::string_view kTextCheckOk = "Check OK, please click \"OK\"...\n\n";
// The comma in the middle is the full-width comma U+FF0C.
inline constexpr std::string_view kTextIdsMismatch =
    "The USB VID PID is not matched\xEF\xBC\x8C"
    "Please select other firmware files...\n\n";
inline constexpr std::string_view kTextDropCount = "The file size is not correct!!!";
inline constexpr std::string_view kTextDropName = "Not found the download file!!!";

}  // namespace irtouch
