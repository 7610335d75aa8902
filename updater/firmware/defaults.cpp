/*
 * Restores the factory settings in two exchanges joined by the channel's input buffer: the first
 * leaves the factory block there, and SendDfuCommand takes the write's payload from it. No other
 * reply may be read in between.
 */
#include "updater/firmware/defaults.h"

#include "link/dfu_protocol.h"
#include "updater/firmware/dfu_commands.h"
#include "updater/firmware/download_texts.h"

namespace irtouch {

bool OnDefault(UpdaterContext& context) {
    using namespace dfu;
    // Without a confirmed read nothing is written.
    if (!DfuExchange(context, CMD_READ_DEFAULTS, CMD_READ_DEFAULTS | kReplyBit)) {
        context.messages.Show(kTextDefaultsLoadFailed, kCaptionBad, MessageIcon::None);
        return false;
    }
    // The write carries the reply just received: the factory block, unchanged.
    if (DfuExchange(context, CMD_WRITE_SETTINGS, CMD_WRITE_SETTINGS | kReplyBit)) {
        context.messages.Show(kTextDefaultsRestored, kCaptionGood, MessageIcon::None);
        return true;
    }
    context.messages.Show(kTextDefaultsFailed, kCaptionBad, MessageIcon::None);
    return false;
}

}  // namespace irtouch
