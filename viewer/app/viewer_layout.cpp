/*
 * Computes fixed-size rectangles from the screen's width and height, and the font's pixel height
 * from its resolution. The controls of the band hang from the bottom edge by constant offsets,
 * while the picture and the motto are centred on the screen.
 */
#include "viewer/app/viewer_layout.h"

#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

std::vector<ControlPlacement> ViewerLayout(int W, int H) {
    std::vector<ControlPlacement> p;
    p.push_back({IDC_CELL_WIDTH, 10, H - 260, 30, 50});
    const int buttons[] = {IDC_START, IDC_PAUSE, IDC_LEFT,    IDC_RIGHT,   IDC_FTF,
                           IDC_Z_PWR, IDC_E_PWR, IDC_Z_AGC,   IDC_E_AGC,   IDC_REFRESH,
                           IDC_EXIT,  IDC_OPEN,  IDC_PLAY,    IDC_L_FRAME, IDC_N_FRAME};
    // A step of 70 leaves gaps of 10; the last button starts at 60 + 70 * 14 = 1040 and ends at
    // 1100, level with the trackbar's right end.
    for (int i = 0; i < 15; ++i) p.push_back({buttons[i], 60 + 70 * i, H - 260, 60, 50});
    // The two rows are 25 apart, exactly a control's height, so they touch without overlapping.
    const int upper = H - 205, lower = H - 180;
    p.push_back({IDC_REC, 10, upper, 50, 25});
    p.push_back({IDC_SEND, 10, lower, 50, 25});
    p.push_back({IDC_AUTO_STOP, 70, upper, 80, 25});
    p.push_back({IDC_AUTO_STOP_LIMIT, 70, lower, 80, 25});
    p.push_back({IDC_MONI, 160, upper, 60, 25});
    p.push_back({IDC_NOTE, 160, lower, 60, 25});
    p.push_back({IDC_XO_LABEL, 230, H - 200, 30, 20});
    p.push_back({IDC_YO_LABEL, 230, H - 175, 30, 20});
    p.push_back({IDC_XO, 270, upper, 50, 25});
    p.push_back({IDC_YO, 270, lower, 50, 25});
    p.push_back({IDC_RELDIFF, 330, upper, 80, 25});
    p.push_back({IDC_PERCENT, 330, lower, 80, 25});
    p.push_back({IDC_ABSDIFF, 420, upper, 80, 25});
    p.push_back({IDC_ABSDIFF_VALUE, 420, lower, 80, 25});
    p.push_back({IDC_ABS, 510, upper, 80, 25});
    p.push_back({IDC_ABS_VALUE, 510, lower, 80, 25});
    p.push_back({IDC_AGC_LABEL, 600, H - 200, 40, 20});
    p.push_back({IDC_PWR_LABEL, 600, H - 175, 40, 20});
    p.push_back({IDC_AGC_VALUE, 650, upper, 50, 25});
    p.push_back({IDC_PWR_VALUE, 650, lower, 50, 25});
    p.push_back({IDC_BASE_LINE, 710, upper, 80, 25});
    p.push_back({IDC_THRESHOLD, 710, lower, 80, 25});
    p.push_back({IDC_TRACKBAR, 830, H - 190, 270, 25});
    p.push_back({IDC_PICTURE, W / 2 - 125, H / 2 - 105, 250, 50});
    p.push_back({IDC_MOTTO, W / 2 - 256, H / 2 - 28, 512, 56});
    p.push_back({IDC_DEVICE_INFO, 10, H - 140, 790, 20});
    p.push_back({IDC_STATUS, 10, H - 120, 790, 20});
    // Spans the full width and ends at H - 140, where the device information line begins.
    p.push_back({IDC_GROUP, 0, H - 270, W, 130});
    return p;
}

int UiFontPixelHeight(int dpiX, int dpiY) {
    // Also keeps a zero resolution out of the division below.
    if (dpiX <= 0 || dpiY <= 0) return 12;
    // Whole tenths only: 96 by 120 dpi gives 90, then (10800 + 360) / 720 = 15 pixels.
    const int tenths = 8640 / dpiX;
    // Tenths of a point to pixels, rounded as the platform's conversion rounds.
    return (tenths * dpiY + 360) / 720;
}

}  // namespace irtouch
