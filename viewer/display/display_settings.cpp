/*
 * Derives the drawing measurements from the screen size and cell width, and decides whether a
 * channel's value passes. The thresholds are level codes or raw values from the device
 * information, and two small tables translate between level codes and combo box positions.
 */
#include "viewer/display/display_settings.h"

#include <algorithm>

namespace irtouch {

void DisplaySettings::SetScreen(uint32_t width, uint32_t height) {
    screenWidth = width;
    screenHeight = height;
    // A screen too short for seven rows would make the unsigned formula wrap to a huge height;
    // such a screen gets bars of no height instead.
    const uint32_t rowPitch = height > 180 ? (height - 180) / 7 : 0;
    // A height of 1080 gives a pitch of 900 / 7 = 128 and a scale of 105. A pitch of 23 or less
    // gives 0 rather than wrapping.
    barScale = static_cast<uint16_t>(rowPitch > 23 ? rowPitch - 23 : 0);
}

void DisplaySettings::ApplyCellWidthDelta(int delta) {
    if (delta == -1) {
        cellWidth = static_cast<uint8_t>(std::min<int>(cellWidth + 1, kMaxCellWidth));
    } else if (delta == 1) {
        cellWidth = static_cast<uint8_t>(std::max<int>(cellWidth - 1, kMinCellWidth));
    }
    // Width 10 gives a quarter of 2, right edges at 8 and a gap of 4, the same as the struct's
    // defaults.
    const uint8_t quarter = cellWidth >> 2;
    barRight = static_cast<uint8_t>(cellWidth - quarter);
    tickRight = static_cast<uint8_t>(cellWidth - quarter);
    barGap = static_cast<uint8_t>(quarter + 2);
}

// The fractions are built from shifts, which round down, and each bound must be exceeded. For r =
// 100 and c = 60 the drop is 40, above 25 + 12 = 37 but not above 50, so the level is 32.
uint8_t RelativeDropLevel(uint8_t r, uint8_t c) {
    if (c >= r || r < 20) return 0;
    const int d = r - c;
    if (d > (r >> 1) + (r >> 2)) return 128;
    if (d > (r >> 1)) return 64;
    if (d > (r >> 2) + (r >> 3)) return 32;
    if (d > (r >> 2)) return 16;
    if (d > (r >> 3)) return 8;
    return 1;
}

// Each comparison is strict, so meeting the threshold fails: with code 16, level 8 passes and
// level 16 does not. A threshold of 0 in either drop mode fails every channel.
bool ChannelPasses(const DeviceInfo& info, uint8_t reference, uint8_t current) {
    if (info[DeviceInfo::kReldiffOn] == 1)
        return RelativeDropLevel(reference, current) < info[DeviceInfo::kReldiffCode];
    if (info[DeviceInfo::kAbsdiffOn] == 1)
        return AbsoluteDrop(reference, current) < info[DeviceInfo::kAbsdiffValue];
    return current > info[DeviceInfo::kAbsValue];
}

uint8_t ReldiffCodeForIndex(int index) {
    switch (index) {
        case 0: return 8;
        case 2: return 32;
        case 3: return 64;
        case 4: return 128;
        default: return 16;
    }
}

int IndexForReldiffCode(uint8_t code) {
    switch (code) {
        case 8: return 0;
        case 16: return 1;
        case 64: return 3;
        case 128: return 4;
        default: return 2;
    }
}

}  // namespace irtouch
