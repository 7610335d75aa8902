#pragma once
// The updater's command layer: one command report built in the channel's output buffer and
// written, one reply read into its input buffer and accepted only with a valid header and
// checksum. A procedure reads a reply only after its command was written.

#include <cstdint>

#include "link/dfu_protocol.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {

// Builds the command report for `code` and writes it with the 800 ms time-out. The start
// command takes its length and addresses from the plan and stores its check byte as the data
// key. Data packets are built elsewhere.
bool SendDfuCommand(UpdaterContext& context, uint8_t code);

// Reads one reply (800 ms) and returns its code, or dfu::NO_REPLY when none arrived or the one
// that arrived has no valid header or checksum.
uint8_t ReadDfuReply(UpdaterContext& context);

// Sends `code` and, only when it was written, reads one reply: true when that reply carries
// `expected`.
bool DfuExchange(UpdaterContext& context, uint8_t code, uint8_t expected);

}  // namespace irtouch
