#pragma once
// The updater window's controls as its dialog template gives them: ids, kinds, texts and places
// in dialog units, in template order, which is also the tab order; and the window's fixed texts.

#include <array>

namespace irtouch {

enum UpdaterControl : int {
    IDC_CANCEL = 2,
    IDC_ERASE = 3,
    IDC_BROWSE = 1000,
    IDC_DOWNLOAD = 1001,
    IDC_PATH = 1002,
    IDC_PROGRESS = 1003,
    IDC_CONNECT = 1004,
    IDC_DEFAULT = 1005,
    IDC_SLOGAN = 1006,
    IDC_DEV_INFO = 1007,
    IDC_OPTIONS = 1009,
    IDC_BRAND = 1013,
    IDC_FILE_PATH_LABEL = -1,  // a static without an id of its own
};

enum class ControlKind { PushButton, PathEdit, ProgressBar, StaticText, CheckBox, StaticIcon };

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
};

// Template 102: 310 x 70 dialog units, font Arial 8 point, caption a single blank.
inline constexpr int kDialogWidthUnits = 310;
inline constexpr int kDialogHeightUnits = 70;
inline constexpr const char* kDialogFontName = "Arial";
inline constexpr int kDialogFontPoints = 8;
inline constexpr const char* kBlankCaption = " ";

inline constexpr std::array<ControlTemplate, 13> kDialogTemplate{{
    {IDC_CANCEL, ControlKind::PushButton, "Cancel", 209, 41, 50, 18},
    {IDC_BROWSE, ControlKind::PushButton, "Browse", 232, 11, 50, 18},
    {IDC_DOWNLOAD, ControlKind::PushButton, "Download", 101, 41, 50, 18},
    {IDC_PATH, ControlKind::PathEdit, "", 10, 14, 219, 15},
    {IDC_PROGRESS, ControlKind::ProgressBar, "Progress1", 0, 62, 310, 8},
    {IDC_FILE_PATH_LABEL, ControlKind::StaticText, "File Path:", 10, 4, 61, 8},
    {IDC_SLOGAN, ControlKind::StaticText, "Steady Hands, Clear Signals!", 130, 4, 102, 8},
    {IDC_DEV_INFO, ControlKind::StaticText, "                                  ", 5, 30, 303, 8},
    {IDC_CONNECT, ControlKind::PushButton, "Connect", 47, 41, 50, 18},
    {IDC_DEFAULT, ControlKind::PushButton, "Default", 155, 41, 50, 18},
    {IDC_OPTIONS, ControlKind::CheckBox, "Options", 6, 44, 38, 10},
    {IDC_ERASE, ControlKind::PushButton, "Erase", 268, 41, 32, 18},
    {IDC_BRAND, ControlKind::StaticIcon, "", 286, 11, 20, 20},
}};

// A static icon control takes the size of the icon it shows, the system's icon size, whatever
// the template says; at 96 dots per inch that is 32 pixels square.
inline constexpr int kSystemIconSizeAt96Dpi = 32;

// The item of the window's system menu that opens the instructions, and its command.
inline constexpr const char* kInstructionsItemText = "&About Kestrune......";
inline constexpr unsigned int kInstructionsCommand = 16;

// The caption of the device census's failure messages: the program's name, as the framework's
// own message boxes carry it.
inline constexpr const char* kProgramCaption = "Kestrune";

// Status refresh period.
inline constexpr int kStatusTimerMs = 500;

}  // namespace irtouch
