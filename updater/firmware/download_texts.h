/*
 * Keeps the message texts as views of string literals, which live as long as the program, so a
 * view can be passed on without copying. Wording common to both procedures stands as single
 * constants. Wording that differs sits in one struct with an instance per procedure, so shared
 * code can take an instance and name a member without asking which procedure is running.
 */
#pragma once
// The texts of the download, erase and factory-settings procedures. Download and Erase share a
// step machine but say some things in their own words.

#include <string_view>

namespace irtouch {

inline constexpr std::string_view kTextCompleted = "Download completed......";
inline constexpr std::string_view kTextNotReady = "The device is not ready!!!";
inline constexpr std::string_view kTextNotSupported =
    "The device is not supported by the DFU protocol!!!\n \n Please use other DFU tools...";
inline constexpr std::string_view kTextStartError = "The download command error!!!";
inline constexpr std::string_view kTextOverflowBlock = "Data overflow error 2!!!";
inline constexpr std::string_view kTextOverflowPacket = "Data overflow error 1!!!";

// Where the two procedures differ.
struct ProcedureTexts {
    std::string_view enterFailed;
    // The two size texts are separate members because Erase words them differently, "not correct"
    // here and "not normal" in the next.
    std::string_view sizeFixedLayout;
    std::string_view sizeAnnouncedLayout;
    std::string_view dataFailed;
    std::string_view stopFailed;
    std::string_view tooMany;
};

// Values are matched to members by position and all have one type, so reordering the members
// without both initializers would swap messages and still compile.
inline constexpr ProcedureTexts kDownloadTexts{
    "The device can not enter download mode!!!",
    "Open file failed!!!\n \n Please select other firmware files...",
    "Open file failed!!!\n \n Please select other firmware files...",
    "The data packet error!!!",
    "The stop command error......",
    "Not support too many devices connected!!!",
};

inline constexpr ProcedureTexts kEraseTexts{
    "The device is failed to enter download mode!!!",
    "The file size is not correct!!!\n \n Please open other files...",
    "The file size is not normal!!!\n \n Please open other files...",
    "The data package error!!!",
    "The stop command error!!!",
    "Not support too many devices to connect!!!",
};

inline constexpr std::string_view kTextDefaultsLoadFailed = "Load default setting failed!!!";
inline constexpr std::string_view kTextDefaultsRestored = "Restore factory settings successfully :)";
inline constexpr std::string_view kTextDefaultsFailed = "Restore factory settings failed!!!";

}  // namespace irtouch
