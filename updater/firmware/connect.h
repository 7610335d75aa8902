#pragma once
// Connect: asks a controller in normal mode to switch to download mode, after rewriting two of
// its settings when Options is ticked. It returns as soon as the controller has confirmed; the
// controller then leaves the bus and comes back under a download-mode id, which the status
// refresh follows.

#include <string_view>

#include "updater/firmware/updater_context.h"

namespace irtouch {

inline constexpr std::string_view kTextEnterDownloadFailed =
    "The device is failed to enter download mode!!!\n"
    "It will enter download mode after pressing yes!!!";

// Returns true when the controller confirmed the switch with 0x90; false when the message and
// the forced switch followed instead (the controller may still switch: it does not answer the
// forced switch).
// `settingsRewritten`, when given, tells whether the two settings of Options were read and written
// back with a confirmation (false too when Options is not ticked): the window says nothing of it,
// the command line does.
bool OnConnect(UpdaterContext& context, bool* settingsRewritten = nullptr);

}  // namespace irtouch
