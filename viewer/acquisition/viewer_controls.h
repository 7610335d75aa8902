#pragma once
// The viewer window's control ids, and a description of what a handler does to the controls,
// so the logic decides and the window only applies.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace irtouch {

enum ViewerControl : int {
    IDC_START = 1000,
    IDC_EXIT = 1001,
    IDC_FTF = 1002,
    IDC_LEFT = 1003,
    IDC_RIGHT = 1004,
    IDC_Z_PWR = 1005,
    IDC_E_PWR = 1006,
    IDC_STATUS = 1007,
    IDC_GROUP = 1008,
    IDC_MOTTO = 1009,
    IDC_PAUSE = 1010,
    IDC_REFRESH = 1011,
    IDC_THRESHOLD = 1012,
    IDC_ABS_VALUE = 1013,
    IDC_ABSDIFF_VALUE = 1014,
    IDC_AUTO_STOP_LIMIT = 1015,
    IDC_XO = 1016,
    IDC_YO = 1017,
    IDC_ABS = 1018,
    IDC_ABSDIFF = 1019,
    IDC_RELDIFF = 1020,
    IDC_AUTO_STOP = 1021,
    IDC_Z_AGC = 1022,
    IDC_PERCENT = 1023,
    IDC_XO_LABEL = 1024,
    IDC_YO_LABEL = 1025,
    IDC_E_AGC = 1026,
    IDC_CELL_WIDTH = 1027,
    IDC_DEVICE_INFO = 1028,
    IDC_L_FRAME = 1029,
    IDC_N_FRAME = 1030,
    IDC_SEND = 1031,
    IDC_PLAY = 1032,
    IDC_TRACKBAR = 1033,
    IDC_MONI = 1034,
    IDC_NOTE = 1035,
    IDC_BASE_LINE = 1036,
    IDC_REC = 1037,
    IDC_PWR_VALUE = 1038,
    IDC_OPEN = 1039,
    IDC_AGC_VALUE = 1040,
    IDC_PWR_LABEL = 1041,
    IDC_AGC_LABEL = 1042,
    IDC_PICTURE = 148,
};

struct ControlUpdate {
    std::optional<std::string> status;          // new text of the status line 1007
    std::vector<std::pair<int, bool>> enabling;  // control id, enabled; applied in this order
    bool invalidateWindow = false;               // repaint the whole window, background erased

    void Enable(std::initializer_list<int> ids) {
        for (int id : ids) enabling.emplace_back(id, true);
    }
    void Disable(std::initializer_list<int> ids) {
        for (int id : ids) enabling.emplace_back(id, false);
    }
    // The state of `id` after this update, if the update names it.
    std::optional<bool> EnabledAfter(int id) const {
        std::optional<bool> state;
        for (const auto& [control, enabled] : enabling)
            if (control == id) state = enabled;
        return state;
    }
};

}  // namespace irtouch
