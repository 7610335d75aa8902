#include "updater/firmware/connect.h"

#include <algorithm>

#include "link/dfu_protocol.h"
#include "updater/firmware/dfu_commands.h"

namespace irtouch {

namespace {

void BuildForceDownloadReport(Report& report) {
    report.fill(0);
    report[0] = dfu::FORCE_DOWNLOAD_REPORT_ID;
    std::copy(dfu::kForceDownloadMessage.begin(), dfu::kForceDownloadMessage.end(),
              report.begin() + dfu::kForceDownloadMessageOffset);
}

}  // namespace

bool OnConnect(UpdaterContext& context, bool* settingsRewritten) {
    using namespace dfu;
    bool rewritten = false;
    // Every failure of the settings change is silent: the switch is attempted all the same.
    if (context.state.m_optionsChecked == 1 &&
        DfuExchange(context, CMD_READ_SETTINGS, CMD_READ_SETTINGS | kReplyBit)) {
        Report& in = context.channel.InputBuffer();
        in[kOptionsByteA] = kOptionsValueA;
        in[kOptionsByteB] = kOptionsValueB;
        if (SendDfuCommand(context, CMD_WRITE_SETTINGS))
            rewritten = ReadDfuReply(context) == (CMD_WRITE_SETTINGS | kReplyBit);
    }
    if (settingsRewritten != nullptr) *settingsRewritten = rewritten;

    // A settings exchange that timed out closed the channel; the switch is still to be tried,
    // on the same controller.
    if (!context.channel.IsOpen()) context.channel.Reopen();
    const bool written = SendDfuCommand(context, CMD_ENTER_DOWNLOAD);
    if (written && ReadDfuReply(context) == (CMD_ENTER_DOWNLOAD | kReplyBit)) return true;

    context.messages.Show(kTextEnterDownloadFailed, kCaptionBad, MessageIcon::None);
    // The transfer that failed closed the channel. The forced switch exists for exactly this
    // controller, so it is opened again first; sent to a closed channel the fallback could
    // never reach it.
    if (!context.channel.IsOpen()) context.channel.Reopen();
    Report& out = context.channel.OutputBuffer();
    BuildForceDownloadReport(out);
    // The control pipe is tried only when the interrupt pipe could not even take the command;
    // its result is not used, the plain write below decides.
    if (!written) context.channel.SetOutputReport(FORCE_DOWNLOAD_REPORT_ID, out.data(),
                                                  kForceSetOutputLength);
    if (!context.channel.WriteReport(out, kForceWriteTimeoutMs))
        context.messages.Show(kTextEnterDownloadFailed, kCaptionBad, MessageIcon::None);
    return false;
}

}  // namespace irtouch
