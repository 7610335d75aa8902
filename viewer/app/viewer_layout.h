#pragma once
// Where every control of the viewer's window stands, computed from the screen metrics: a band of
// 270 pixels at the bottom of the screen holds them all.

#include <vector>

namespace irtouch {

struct ControlPlacement {
    int id;
    int x, y, width, height;
};

std::vector<ControlPlacement> ViewerLayout(int screenWidth, int screenHeight);

// Pixel height of the window's font: Verdana at 8640 / (horizontal dpi) tenths of a point,
// converted with the vertical dpi; 12 pixels whenever both resolutions are equal.
int UiFontPixelHeight(int dpiX, int dpiY);

}  // namespace irtouch
