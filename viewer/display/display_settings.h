#pragma once
// The display settings: which auxiliary lines are drawn, the cell geometry, the screen metrics,
// and the per-channel test that colours a bar as passing or failing.

#include <array>
#include <cstdint>
#include <string_view>

#include "viewer/acquisition/device_info.h"
#include "viewer/acquisition/guarded.h"

namespace irtouch {

inline constexpr uint8_t kMinCellWidth = 10;
inline constexpr uint8_t kMaxCellWidth = 21;

struct DisplaySettings {
    uint8_t thresholdLineShown = 1;
    uint8_t baseLineShown = 1;
    uint8_t cellWidth = 10;
    uint8_t tickLeft = 6;
    uint8_t tickRight = 8;
    uint8_t tickHeight = 5;
    uint8_t barLeft = 7;
    uint8_t barRight = 8;
    uint8_t barGap = 4;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint16_t barScale = 0;

    // Takes the screen metrics and derives the bar height of a full-scale value.
    void SetScreen(uint32_t width, uint32_t height);

    // The up-down control's notification: delta -1 widens the cells, +1 narrows them, within
    // 10..21; any other delta leaves the width. The derived edges follow in every case.
    void ApplyCellWidthDelta(int delta);

    bool operator==(const DisplaySettings&) const = default;
};

// The one DisplaySettings both threads use: the window writes it, the renderer takes a copy at
// the start of every frame, so a frame never mixes a width with another width's edges.
using SharedDisplaySettings = Guarded<DisplaySettings>;

// Level code of a channel's drop below its reference: 0 for no drop or a reference below 20,
// else 128, 64, 32, 16, 8 for a drop above 3/4, 1/2, 3/8, 1/4, 1/8 of the reference, else 1.
uint8_t RelativeDropLevel(uint8_t reference, uint8_t current);

// The drop below the reference; a rise never counts.
constexpr uint8_t AbsoluteDrop(uint8_t reference, uint8_t current) {
    return current < reference ? static_cast<uint8_t>(reference - current) : 0;
}

// The colour test of the active mode: Reldiff when reldiffOn is 1, else Absdiff when absdiffOn
// is 1, else the value threshold of ABS mode.
bool ChannelPasses(const DeviceInfo& info, uint8_t reference, uint8_t current);

// The percentage combo box: items "12%", "25%", "37%", "50%", "75%".
inline constexpr std::array<std::string_view, 5> kReldiffItems = {"12%", "25%", "37%", "50%",
                                                                  "75%"};
uint8_t ReldiffCodeForIndex(int index);    // no selection or anything else: 16
int IndexForReldiffCode(uint8_t code);     // any code not in the table: index 2

}  // namespace irtouch
