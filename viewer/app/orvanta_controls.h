#pragma once
// The viewer window's controls: ids, kinds and texts in the order the window creates them, which
// is also their stacking order (the group box lies beneath what it frames, the drawing area above
// the slogan) and their tab order; and which of them the idle window enables. Where each stands
// is computed from the screen (viewer_layout.h).

#include <array>

#include "viewer/acquisition/viewer_controls.h"
#include "viewer/app/about_dlg.h"
#include "viewer/app/device_change.h"

namespace irtouch {

enum class ViewerControlKind {
    GroupFrame,
    HiddenPicture,  // the template's picture, which the drawing area covers
    Slogan,
    DrawingArea,  // the signal view; it has no control id
    PushButton,
    DefaultButton,  // the push button that Enter presses
    UpDown,
    CheckBox,
    NumberEdit,  // an edit that takes digits only
    PercentBox,
    Label,
    StatusLine,
    Trackbar,
};

struct ViewerControlTemplate {
    int id;
    ViewerControlKind kind;
    const char* text;
};

inline constexpr int kDrawingAreaId = 0;

inline constexpr std::array<ViewerControlTemplate, 45> kViewerControls{{
    {IDC_GROUP, ViewerControlKind::GroupFrame, ""},
    {IDC_PICTURE, ViewerControlKind::HiddenPicture, ""},
    {IDC_MOTTO, ViewerControlKind::Slogan, kSlogan},
    {kDrawingAreaId, ViewerControlKind::DrawingArea, ""},
    {IDC_START, ViewerControlKind::DefaultButton, "Start"},
    {IDC_PAUSE, ViewerControlKind::PushButton, "Pause"},
    {IDC_LEFT, ViewerControlKind::PushButton, "LEFT"},
    {IDC_RIGHT, ViewerControlKind::PushButton, "RIGHT"},
    {IDC_FTF, ViewerControlKind::PushButton, "FTF"},
    {IDC_Z_PWR, ViewerControlKind::PushButton, "Z-PWR"},
    {IDC_E_PWR, ViewerControlKind::PushButton, "E-PWR"},
    {IDC_Z_AGC, ViewerControlKind::PushButton, "Z-AGC"},
    {IDC_E_AGC, ViewerControlKind::PushButton, "E-AGC"},
    {IDC_REFRESH, ViewerControlKind::PushButton, "Refresh"},
    {IDC_EXIT, ViewerControlKind::PushButton, "Exit"},
    {IDC_OPEN, ViewerControlKind::PushButton, "Open"},
    {IDC_PLAY, ViewerControlKind::PushButton, "Play"},
    {IDC_L_FRAME, ViewerControlKind::PushButton, "L-Frame"},
    {IDC_N_FRAME, ViewerControlKind::PushButton, "N-Frame"},
    {IDC_SEND, ViewerControlKind::PushButton, "Send"},
    {IDC_CELL_WIDTH, ViewerControlKind::UpDown, ""},
    {IDC_REC, ViewerControlKind::CheckBox, "REC"},
    {IDC_AUTO_STOP, ViewerControlKind::CheckBox, "Auto Stop"},
    {IDC_MONI, ViewerControlKind::CheckBox, "Moni"},
    {IDC_NOTE, ViewerControlKind::CheckBox, "Note"},
    {IDC_RELDIFF, ViewerControlKind::CheckBox, "Reldiff"},
    {IDC_ABSDIFF, ViewerControlKind::CheckBox, "Absdiff"},
    {IDC_ABS, ViewerControlKind::CheckBox, "ABS"},
    {IDC_BASE_LINE, ViewerControlKind::CheckBox, "Base Line"},
    {IDC_THRESHOLD, ViewerControlKind::CheckBox, "Threshold"},
    {IDC_AUTO_STOP_LIMIT, ViewerControlKind::NumberEdit, ""},
    {IDC_XO, ViewerControlKind::NumberEdit, ""},
    {IDC_YO, ViewerControlKind::NumberEdit, ""},
    {IDC_ABSDIFF_VALUE, ViewerControlKind::NumberEdit, ""},
    {IDC_ABS_VALUE, ViewerControlKind::NumberEdit, ""},
    {IDC_AGC_VALUE, ViewerControlKind::NumberEdit, ""},
    {IDC_PWR_VALUE, ViewerControlKind::NumberEdit, ""},
    {IDC_PERCENT, ViewerControlKind::PercentBox, ""},
    {IDC_XO_LABEL, ViewerControlKind::Label, "XO"},
    {IDC_YO_LABEL, ViewerControlKind::Label, "YO"},
    {IDC_AGC_LABEL, ViewerControlKind::Label, "AGC"},
    {IDC_PWR_LABEL, ViewerControlKind::Label, "PWR"},
    {IDC_DEVICE_INFO, ViewerControlKind::Label, kTextDeviceInformation},
    {IDC_STATUS, ViewerControlKind::StatusLine, "Ready "},
    {IDC_TRACKBAR, ViewerControlKind::Trackbar, ""},
}};

// The band at the bottom of the client area that belongs to the controls.
inline constexpr int kControlBand = 270;

// The enabling of the window at rest: after start-up, and when a controller comes or goes.
inline constexpr int kIdleEnabled[] = {
    IDC_START, IDC_EXIT,           IDC_SEND,      IDC_OPEN, IDC_PLAY, IDC_L_FRAME,
    IDC_N_FRAME, IDC_AUTO_STOP_LIMIT, IDC_AUTO_STOP, IDC_MONI, IDC_NOTE, IDC_REC,
    IDC_THRESHOLD, IDC_BASE_LINE, IDC_CELL_WIDTH};
inline constexpr int kIdleDisabled[] = {
    IDC_PAUSE, IDC_LEFT, IDC_FTF, IDC_REFRESH, IDC_RIGHT, IDC_Z_PWR, IDC_E_PWR,
    IDC_Z_AGC, IDC_E_AGC, IDC_XO, IDC_YO, IDC_PWR_VALUE, IDC_AGC_VALUE, IDC_ABSDIFF_VALUE,
    IDC_ABS_VALUE, IDC_RELDIFF, IDC_ABSDIFF, IDC_ABS, IDC_PERCENT};

}  // namespace irtouch
