#pragma once
// Marks on a drawn picture for the channels that failed the end-of-line check, so a snapshot
// shows at a glance where they are: a frame around each failing channel's cell, from its tick up
// to the row above.

#include <QImage>

#include "viewer/display/channel_check.h"
#include "viewer/display/display_settings.h"

namespace irtouch {

// The colour of the marks: no bar, tick or line of the grid has it.
inline constexpr QRgb kCheckMarkColour = qRgb(255, 0, 200);

// Draws the marks into `picture`, drawn for `settings`, where the grid places the failed
// channels; nothing when the grid cannot hold the channels (the renderer then draws no frame).
void MarkFailedChannels(QImage& picture, const DisplaySettings& settings,
                        const CheckResult& result);

}  // namespace irtouch
