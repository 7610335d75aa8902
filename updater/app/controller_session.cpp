#include "updater/app/controller_session.h"

#include <signal.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "link/device_census.h"
#include "platform/device_lister.h"
#include "link/hid_channel.h"
#include "platform/printable_text.h"
#include "updater/firmware/device_status.h"
#include "updater/app/next_step.h"
#include "updater/app/progress_line.h"
#include "updater/app/write_sleep_hold.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/defaults.h"
#include "updater/firmware/download.h"
#include "updater/firmware/firmware_file.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// A message box as console lines: the caption, then the text; the blank lines that the boxes
// use for spacing are dropped and continuation lines are indented. Returns the first line.
std::string PrintMessage(std::FILE* err, std::string_view caption, std::string_view text) {
    std::string out(caption);
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty()) continue;
        out += first ? " " : "\n   ";
        out += line;
        first = false;
    }
    std::fprintf(err, "%s\n", out.c_str());
    std::fflush(err);
    return out.substr(0, out.find('\n'));
}

// What the action said, kept as it is said: the first error is the cause of a failure, the last
// line of a success says what was done.
class SaidLines {
public:
    void Said(std::string line, bool error) {
        if (!error) {
            m_lastGood = std::move(line);
        } else if (m_firstError.empty()) {
            m_firstError = std::move(line);
        }
    }
    const std::string& Cause(bool success) const { return success ? m_lastGood : m_firstError; }

private:
    std::string m_firstError;
    std::string m_lastGood;
};

// Prints a message box and keeps its first line: a box captioned ":(" is an error.
void Tell(std::FILE* err, SaidLines& said, std::string_view caption, std::string_view text) {
    said.Said(PrintMessage(err, caption, text), caption == kCaptionBad);
}

class ConsoleMessages final : public UpdaterMessages {
public:
    // `shownBefore`: a box already shown for every controller (a file's information), not shown
    // again; empty for none.
    ConsoleMessages(std::FILE* err, ProgressLine& progress, SaidLines& said,
                    std::string shownBefore)
        : m_err(err), m_progress(progress), m_said(said), m_shownBefore(std::move(shownBefore)) {}
    void Show(std::string_view text, std::string_view caption, MessageIcon) override {
        m_progress.Finish();
        if (!m_shownBefore.empty() && text == m_shownBefore) return;
        Tell(m_err, m_said, caption, text);
    }

private:
    std::FILE* m_err;
    ProgressLine& m_progress;
    SaidLines& m_said;
    const std::string m_shownBefore;
};

// Keeps what it was told, to be printed only if it matters.
class HeldMessages final : public UpdaterMessages {
public:
    void Show(std::string_view text, std::string_view caption, MessageIcon) override {
        shown.emplace_back(std::string(caption), std::string(text));
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// Remembers whether the controller accepted the start of a transfer, so a failure after it can
// say that the controller now holds an incomplete image, and passes a stop request on to the
// procedure between two packets.
class TransferView final : public ProcedureView {
public:
    TransferView(ProcedureView& line, const std::function<int()>& stopSignal)
        : m_line(line), m_stopSignal(stopSignal) {}
    void SetProgressRange(uint16_t high) override { m_line.SetProgressRange(high); }
    void SetProgressPosition(uint16_t p) override { m_line.SetProgressPosition(p); }
    void SetProgressVisible(bool visible) override {
        if (visible) started = true;
        m_line.SetProgressVisible(visible);
    }
    bool StopRequested() override { return m_stopSignal && m_stopSignal() != 0; }
    bool started = false;

private:
    ProcedureView& m_line;
    const std::function<int()>& m_stopSignal;
};

class Session {
public:
    Session(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
            const UpdaterConsole& console, const ReadFirmware* file)
        : m_command(command),
          m_file(file),
          m_platform(platform),
          m_lister(lister),
          m_console(console),
          m_channel(platform, ChannelKind::Updater),
          m_progress(console.out, console.terminal),
          m_messages(console.err, m_progress, m_said, file != nullptr ? file->infoText : ""),
          m_view(console.progress != nullptr ? *console.progress : m_progress,
                 console.stopSignal),
          m_context(m_channel, m_messages),
          m_configured(ReadConfiguredDevice(command.settingsPath)) {
        m_context.state.m_optionsChecked = command.options ? 1 : 0;
    }

    ActionResult Run() {
        ActionResult result;
        result.status = Act();
        result.cause = m_said.Cause(result.status == kExitSuccess);
        result.state = m_state;
        result.next = m_next;
        return result;
    }

private:
    int Act() {
        switch (m_command.action) {
            case UpdaterAction::Info: return Info();
            case UpdaterAction::Status: return Status();
            case UpdaterAction::Connect: return WithStateLine(Connect());
            case UpdaterAction::Download:
            case UpdaterAction::Erase: return WithStateLine(Transfer());
            case UpdaterAction::Default: return WithStateLine(Default());
            case UpdaterAction::List:
            case UpdaterAction::None: break;
        }
        return kExitUsage;
    }

    DeviceKind Count() {
        m_counts = CountDevices(m_channel, m_configured);
        m_context.state.m_downloadCount = m_counts.download;
        m_state = ClassifyDevices(m_counts);
        return *m_state;
    }

    std::string Title() {
        uint8_t phase = 0;
        return WithOwner(DeviceStatus(RefreshForm::StartUp, m_counts, false, false, phase),
                         m_channel.LastOpenFailure(), m_channel.LastOpenDetail())
            .title;
    }

    void Say(const std::string& text) {
        std::fprintf(m_console.out, "%s\n", text.c_str());
        std::fflush(m_console.out);
        m_said.Said(text, false);
    }

    int Refuse(const std::string& text) {
        std::fprintf(m_console.err, "kestrune: %s\n", text.c_str());
        std::fflush(m_console.err);
        m_said.Said(text, true);
        return kExitFailure;
    }

    // The line that ends a failure: where the controller is, then what to do about it.
    void Advise(const std::string& state, const std::string& next) {
        m_next = next;
        Refuse(state + ": " + next);
    }

    // A failed action that talks to a controller ends with one line: the state the controller is
    // in now, counted afresh, and what to do next.
    int WithStateLine(int status) {
        if (status != kExitFailure) return status;
        if (!m_inUse.empty()) {
            m_next = NextStep(NextSituation::InUse, m_command);
            Refuse(m_inUse);
            return status;
        }
        const DeviceKind kind = Count();
        if (kind == DeviceKind::DownloadDevice && m_mismatch) {
            Advise("the controller is in download mode and waits for an image of its own",
                   NextStep(NextSituation::Mismatch, m_command));
        } else if (kind == DeviceKind::DownloadDevice) {
            const bool transfer = m_command.action == UpdaterAction::Download ||
                                  m_command.action == UpdaterAction::Erase;
            Advise("the controller is in download mode and waits for an image",
                   NextStep(transfer ? NextSituation::WaitsForImage
                                     : NextSituation::InDownloadMode,
                            m_command));
        } else if (IsNormalMode(kind)) {
            Advise("the controller is still in normal mode",
                   NextStep(NextSituation::StillNormal, m_command));
        } else if (kind == DeviceKind::NoDevice && m_configured.vendorId != 0) {
            Advise("the device that " + PrintableText(m_command.settingsPath) +
                       " names is not attached",
                   NextStep(NextSituation::ConfiguredAbsent, m_command));
        } else if (kind == DeviceKind::NoDevice) {
            Advise("no controller is attached now", NextStep(NextSituation::Absent, m_command));
        } else {
            Advise("more than one controller is attached",
                   NextStep(NextSituation::Several, m_command));
        }
        return status;
    }

    int StopSignal() const { return m_console.stopSignal ? m_console.stopSignal() : 0; }

    // Says where the command stopped and what state it leaves, last, and gives the exit status
    // of a program ended by the signal.
    // `left`: what the controller was left as. Untouched, the same action is the step; in
    // download mode (a transfer stopped before its end) the line after the first says so and how
    // to complete it; switching (a connect stopped while it waits), it arrives in download mode.
    // Restarting: the update is complete, only its return was not waited for.
    enum class Left { Untouched, InDownloadMode, Switching, Restarting };
    int Interrupted(const std::string& where, Left left = Left::Untouched) {
        m_progress.Finish();
        const int signal = StopSignal();
        Refuse("interrupted by " + SignalName(signal) + " " + where);
        if (left == Left::Untouched) m_next = NextStep(NextSituation::Untouched, m_command);
        if (left == Left::Switching) m_next = NextStep(NextSituation::InDownloadMode, m_command);
        if (left == Left::Restarting) m_next = NextStep(NextSituation::Restarting, m_command);
        if (left == Left::InDownloadMode) {
            const char* what = m_command.action == UpdaterAction::Erase ? "erase" : "update";
            m_next = NextStep(NextSituation::WaitsForImage, m_command);
            Refuse(m_command.port.empty()
                       ? std::string("the controller stays in download mode; running the same "
                                     "command again completes the ") + what
                       : "the controller stays in download mode; " + m_next +
                             " completes the " + what);
        }
        return kExitSignalBase + signal;
    }

    enum class Wait { Arrived, TimedOut, Stopped };

    // Counts until `wanted` holds, the wait is over or a stop is requested.
    Wait WaitFor(bool (*wanted)(DeviceKind), const char* what) {
        Say("Waiting up to " + std::to_string(m_command.wait.count()) +
            " s for the controller to come back in " + what + "...");
        const auto deadline = Clock::now() + m_command.wait;
        for (;;) {
            if (wanted(Count())) return Wait::Arrived;
            if (StopSignal() != 0) return Wait::Stopped;
            if (Clock::now() >= deadline) return Wait::TimedOut;
            std::this_thread::sleep_for(m_console.pollInterval);
        }
    }

    // The one controller counted is this program's until the action ends: its handles opened
    // for data, which they do not where another program drives it, and its port held, so that no
    // other program takes it while it restarts in another mode and comes back. False when another
    // program has it; the line that ends the action then says who.
    bool TakeController() {
        if (m_channel.LastOpenFailure() == OpenFailure::InUse) {
            m_inUse = m_channel.LastOpenDetail();
            return false;
        }
        if (m_portHold) return true;
        const std::string port = m_platform.Locate(m_channel.OpenedPath()).port;
        if (port.empty()) return true;
        PortClaim claim = m_platform.ClaimPort(port);
        if (!claim.hold) {
            m_inUse = std::move(claim.detail);
            return false;
        }
        m_portHold = std::move(claim.hold);
        return true;
    }

    std::string OpenedIdentity() const {
        const HidAttributes ids = m_channel.OpenedAttributes();
        return UsbIdentityPrefix(ids.vendorId, ids.productId);
    }

    static bool IsDownloadDevice(DeviceKind kind) { return kind == DeviceKind::DownloadDevice; }

    // Reads and loads the file without showing its information: a file that will not load must
    // not switch a controller into download mode for nothing. The bytes read here are the ones
    // sent later; the file is not read again, so a file changed while the controller switches
    // cannot be sent unchecked.
    bool CheckFile() {
        HeldMessages held;
        UpdaterContext probe(m_channel, held);
        probe.state.m_filePath = m_command.file;
        const bool loaded = m_file != nullptr ? LoadFirmwareBytes(probe, m_file->bytes)
                                              : LoadFirmwareImage(probe, m_fileBytes);
        if (!loaded) {
            for (const auto& [caption, text] : held.shown)
                Tell(m_console.err, m_said, caption, text);
            return false;
        }
        m_context.state.m_filePath = m_command.file;
        m_context.state.m_imageLength = probe.state.m_imageLength;
        m_context.image = probe.image;
        return true;
    }

    int Info() {
        HeldMessages held;
        UpdaterContext probe(m_channel, held);
        probe.state.m_filePath = m_command.file;
        if (!LoadFirmwareImage(probe)) {
            for (const auto& [caption, text] : held.shown)
                Tell(m_console.err, m_said, caption, text);
            return kExitFailure;
        }
        if (held.shown.empty()) {
            Say(PrintableText(m_command.file) + ": an image of " + std::to_string(probe.state.m_imageLength) +
                " bytes without a header");
        } else {
            std::fputs(held.shown.front().second.c_str(), m_console.out);
            Say("Image: " + std::to_string(probe.state.m_imageLength) + " bytes");
        }
        return kExitSuccess;
    }

    std::string ConfiguredNote() const {
        return ConfiguredDeviceNote(m_command.settingsPath, m_configured);
    }

    int Status() {
        const CensusResult census = TakeDeviceCensus(m_lister, CensusProgram::Updater,
                                                     m_configured.vendorId, m_configured.productId);
        if (!census.message.empty()) Tell(m_console.err, m_said, kCaptionBad, census.message);
        if (m_configured.vendorId != 0) Say(ConfiguredNote());
        Say(census.DisplayLine().empty() ? std::string(kCensusUpdaterLabel) : census.DisplayLine());
        Count();
        Say("download mode " + std::to_string(m_counts.download) + ", touchscreen " +
            std::to_string(m_counts.touch) + ", family " + std::to_string(m_counts.quinta) +
            ", brand " + std::to_string(m_counts.ovik));
        Say(Title());
        return kExitSuccess;
    }

    // Connect on the one controller in normal mode, then wait for it in download mode. With
    // --options, a settings change that failed is said: the command line asked for it.
    Wait SwitchToDownloadMode() {
        bool rewritten = false;
        OnConnect(m_context, &rewritten);
        m_settingsNotRewritten = m_command.options && !rewritten;
        if (m_settingsNotRewritten) Refuse(kSettingsNotRewritten);
        const Wait wait = WaitFor(IsDownloadDevice, "download mode");
        if (wait == Wait::TimedOut) {
            Refuse("the controller did not come back in download mode within " +
                   std::to_string(m_command.wait.count()) + " s");
        } else if (wait == Wait::Arrived) {
            Say("The controller is in download mode: " + OpenedIdentity());
        }
        return wait;
    }

    int Connect() {
        const DeviceKind kind = Count();
        if (kind == DeviceKind::DownloadDevice) {
            // What Connect is for has been done already.
            Say("The controller is already in download mode.");
            if (m_command.options)
                Refuse("the settings of --options were not rewritten: that needs the controller "
                       "in normal mode");
            return kExitSuccess;
        }
        if (!IsNormalMode(kind))
            return Refuse("Connect needs one controller in normal mode; the status is \"" +
                          Title() + "\"");
        if (!TakeController()) return kExitFailure;
        if (StopSignal() != 0) return Interrupted("before the switch; nothing was sent");
        switch (SwitchToDownloadMode()) {
            case Wait::Arrived:
                if (m_settingsNotRewritten)
                    return Refuse("the controller is in download mode, but its settings were not "
                                  "rewritten; to rewrite them, bring it back to normal mode and run "
                                  "the command again");
                return kExitSuccess;
            case Wait::TimedOut: return kExitFailure;
            case Wait::Stopped: break;
        }
        return Interrupted("while waiting; the controller is switching to download mode",
                           Left::Switching);
    }

    int Default() {
        const DeviceKind kind = Count();
        if (!IsNormalMode(kind))
            return Refuse("Default needs one controller in normal mode; the status is \"" +
                          Title() + "\"");
        if (!TakeController()) return kExitFailure;
        return OnDefault(m_context) ? kExitSuccess : kExitFailure;
    }

    int Transfer() {
        const bool erase = m_command.action == UpdaterAction::Erase;
        if (!CheckFile()) return kExitFailure;
        // Every check that needs no controller comes before the switch: a file that holds no
        // image (a header alone) would be refused by any layout, so nothing is switched for it.
        if (m_context.state.m_imageLength == 0)
            return Refuse(PrintableText(m_command.file) +
                          " holds no image, only a header: there is nothing to write, and the "
                          "controller was not switched");
        const DeviceKind kind = Count();
        if ((IsNormalMode(kind) || kind == DeviceKind::DownloadDevice) && !TakeController())
            return kExitFailure;
        if (IsNormalMode(kind)) {
            if (StopSignal() != 0)
                return Interrupted("before the transfer started; nothing was sent");
            const Wait wait = SwitchToDownloadMode();
            if (wait == Wait::TimedOut) return kExitFailure;
            if (wait == Wait::Stopped)
                return Interrupted("before the transfer started; no packets were written",
                                   Left::InDownloadMode);
        } else if (kind != DeviceKind::DownloadDevice) {
            if (m_configured.vendorId != 0) Refuse(ConfiguredNote());
            return Refuse(std::string(erase ? "Erase" : "Download") +
                          " needs one controller, in normal or download mode; the status is \"" +
                          Title() + "\"");
        }

        if (StopSignal() != 0)
            return Interrupted("before the transfer started; no packets were written",
                               Left::InDownloadMode);

        m_context.state.m_fileReady = 1;
        m_context.view = &m_view;
        // Sleep and shutdown are held off while the controller is written, and --verbose says so.
        const WriteSleepHold hold(m_context, erase ? ProcedureKind::Erase : ProcedureKind::Download,
                                  m_command.verbose ? m_console.out : nullptr);
        const ProcedureOutcome outcome =
            erase ? OnErase(m_context) : OnDownload(m_context, m_file != nullptr ? m_file->bytes : m_fileBytes);
        m_progress.Finish();
        if (outcome == ProcedureOutcome::Stopped)
            return Interrupted("after " + std::to_string(m_context.state.m_packetsAcked) +
                                   " of " + std::to_string(m_context.state.m_totalPackets) +
                                   " packets were written",
                               Left::InDownloadMode);
        if (outcome != ProcedureOutcome::Completed) {
            const bool everyPacket = m_context.state.m_totalPackets != 0 &&
                                     m_context.state.m_packetsAcked == m_context.state.m_totalPackets;
            const std::string again =
                m_command.port.empty()
                    ? "run the command again"
                    : "run " + NextStep(NextSituation::WaitsForImage, m_command);
            if (m_view.started && everyPacket) {
                Refuse("every packet was acknowledged, but the controller did not confirm the end "
                       "of the transfer; it stays in download mode: " + again);
            } else if (m_view.started && Count() == DeviceKind::NoDevice) {
                // Pulled out in the middle: it stays nowhere; the state line below says what to
                // do.
                Refuse("the controller left in the middle of the transfer and holds an "
                       "incomplete image");
            } else if (m_view.started) {
                Refuse("the controller now holds an incomplete image and stays in download "
                       "mode; " + again);
            }
            // A file made for other ids can never be written: the way on is another file.
            m_mismatch = !erase && !m_view.started &&
                         !HeaderMatchesIds(ParseFirmwareHeader(m_context.image.header),
                                           m_channel.RememberedVendorId(),
                                           m_channel.RememberedProductId());
            return kExitFailure;
        }
        if (erase) return kExitSuccess;
        const Wait wait = WaitFor(IsNormalMode, "normal mode");
        if (wait == Wait::Stopped)
            return Interrupted("while waiting; the update is complete and the controller is "
                               "restarting in normal mode",
                               Left::Restarting);
        if (wait == Wait::TimedOut) {
            m_next = NextStep(NextSituation::NoReturn, m_command);
            Refuse("the image was written and its end confirmed, but the controller did not come "
                   "back in normal mode within " +
                   std::to_string(m_command.wait.count()) + " s; " + m_next);
            return kExitNoReturn;
        }
        Say("The controller is back in normal mode: " + OpenedIdentity());
        return kExitSuccess;
    }

    static constexpr const char* kSettingsNotRewritten =
        "the settings of --options (report bytes 30 and 31 of the current settings) were not "
        "rewritten: the controller did not answer their read or write";

    const UpdaterCommand& m_command;
    const ReadFirmware* const m_file;  // read already, or null
    HidPlatform& m_platform;
    std::unique_ptr<PortHold> m_portHold;  // the controller's port, from its first count on
    std::string m_inUse;  // why the controller is not this program's: another program drives it
    bool m_settingsNotRewritten = false;
    SaidLines m_said;
    std::optional<DeviceKind> m_state;  // as the last count found it
    bool m_mismatch = false;  // the file's ids are not those of the controller in download mode
    std::string m_next;
    DeviceLister& m_lister;
    const UpdaterConsole& m_console;
    HidChannel m_channel;
    ProgressLine m_progress;
    ConsoleMessages m_messages;
    TransferView m_view;
    UpdaterContext m_context;
    ConfiguredDevice m_configured;
    DeviceCounts m_counts;
    std::vector<uint8_t> m_fileBytes;  // the file as CheckFile read it, unless read already
};

}  // namespace

std::optional<ReadFirmware> ReadFirmwareOnce(const UpdaterCommand& command, HidPlatform& platform,
                                             std::FILE* err, bool sayFailure) {
    HidChannel channel(platform, ChannelKind::Updater);
    HeldMessages held;
    UpdaterContext probe(channel, held);
    probe.state.m_filePath = command.file;
    ReadFirmware file;
    if (!LoadFirmwareImage(probe, file.bytes)) {
        if (sayFailure && err != nullptr)
            for (const auto& [caption, text] : held.shown) PrintMessage(err, caption, text);
        return std::nullopt;
    }
    // A file with a header shows its information as it loads, and nothing else on success.
    if (!held.shown.empty()) {
        file.header = ParseFirmwareHeader(probe.image.header);
        if (err != nullptr) {
            file.infoText = held.shown.front().second;
            PrintMessage(err, held.shown.front().first, file.infoText);
        }
    }
    return file;
}

ActionResult RunOnController(const UpdaterCommand& command, HidPlatform& platform,
                             DeviceLister& lister, const UpdaterConsole& console,
                             const ReadFirmware* file) {
    Session session(command, platform, lister, console, file);
    return session.Run();
}

}  // namespace irtouch
