/*
 * Turns the text after `--simulate=` into a list of controller options, or into one error message
 * for the user. ParseSimOptions cuts the text at `;` and then `,`, looks each key up with FindKey
 * and calls that rule's function, which parses the value through the small number and list readers
 * and writes it into the controller being built. These functions return an error text, empty on
 * success, and the first error ends the parse. Checks that involve several keys, or several
 * controllers, wait until all the keys concerned have been read.
 */
#include "sim/sim_options.h"

#include "link/controller_ports.h"
#include "link/viewer_protocol.h"

#include <algorithm>
#include <array>
#include <limits>

namespace irtouch::sim {

namespace {

// Pairs a fault's option name with its kind. ParseFaults searches the table by name and ToString
// searches it by kind, so one row serves both directions.
struct FaultName {
    std::string_view name;
    FaultKind kind;
};

// Names must stay string literals, because ToString hands out their data() as a C string and needs
// the terminating zero. A kind without a row prints as "?" and cannot be asked for. The names are
// also spelled out in ApplyFault's message, so a change here needs one there.
constexpr std::array<FaultName, 9> kFaultNames = {{
    {"noreply", FaultKind::NoReply},
    {"late", FaultKind::Late},
    {"badheader", FaultKind::BadHeader},
    {"badsum", FaultKind::BadSum},
    {"wrongcode", FaultKind::WrongCode},
    {"wrongindex", FaultKind::WrongIndex},
    {"wronglength", FaultKind::WrongLength},
    {"unplug", FaultKind::Unplug},
    {"refuse", FaultKind::Refuse},
}};

// Splits `text` at every `separator`; an empty text gives one empty piece, so that `a;` and
// `;` keep their empty controllers.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    // The pieces are views into `text`, not copies, so the text must outlive them.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        // After a trailing separator `start` equals the text's size. That is still a valid
        // position for find and substr, so the next round adds an empty last piece: "a;" gives "a"
        // and "".
        start = end + 1;
    }
}

// Also true for a bare "0x", which ParseNumber then refuses because no digits are left.
bool IsHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

int DigitValue(char c, int base) {
    // Letters get their hex value whatever the base, and the comparison at the end rejects those
    // too large for it: 'a' is 10, which is a digit in base 16 but gives -1 in base 10. Other
    // characters keep the -1 they start with.
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Reads a decimal or 0x-hex number that makes up all of `text`, refusing signs, blanks, an empty
// digit string and anything that overflows 64 bits.
std::optional<uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (IsHexPrefix(text)) {
        base = 16;
        text.remove_prefix(2);
    }
    // Tested after the prefix is removed, so that it catches "0x" as well as an empty text.
    // Without it both would read as 0.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        // Tests for overflow before multiplying, since an unsigned product would wrap unnoticed.
        // At value 1844674407370955161 in base 10, the digit 5 still passes and gives
        // 18446744073709551615, the largest 64-bit number, while the digit 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) /
                        static_cast<uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

// Both bounds are inclusive. Malformed and out-of-range numbers give the same empty result, so a
// caller needs one message for both, and may narrow the value to any type that holds `high`.
std::optional<uint64_t> ParseNumberIn(std::string_view text, uint64_t low, uint64_t high) {
    const auto value = ParseNumber(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// "AxB". The separator is the first 'x' that is not the prefix of a hex number, so that
// 0x190x0xF0 reads as 400 by 240.
std::optional<std::pair<uint64_t, uint64_t>> ParseChannels(std::string_view text) {
    // Skipping the prefix makes the search in "0x190x0xF0" start at the 1 and find the x at
    // position 5, leaving "0x190" and "0xF0". In "0x240" it finds no separator, so the text is
    // refused.
    const std::size_t from = IsHexPrefix(text) ? 2 : 0;
    const std::size_t at = text.find_first_of("xX", from);
    if (at == std::string_view::npos) return std::nullopt;
    const auto a = ParseNumberIn(text.substr(0, at), 0, 0xFFFF);
    const auto b = ParseNumberIn(text.substr(at + 1), 0, 0xFFFF);
    // Either group may be empty, but not both. The sum is taken in 64 bits, so two counts of
    // 0xFFFF cannot wrap back into the accepted range.
    if (!a || !b || *a + *b < 1 || *a + *b > 0xFFFF) return std::nullopt;
    return std::pair{*a, *b};
}

// The damage list of the result is empty; ApplySignal puts the controller's own back. A "replay:"
// without a path, and a flat value that is malformed or above 255, fall through to the refusal at
// the end.
std::optional<SignalOptions> ParseSignal(std::string_view text) {
    if (text == "touch") return SignalOptions{SignalKind::Touch, 0};
    if (text == "ramp") return SignalOptions{SignalKind::Ramp, 0};
    constexpr std::string_view kReplay = "replay:";
    if (text.substr(0, kReplay.size()) == kReplay && text.size() > kReplay.size()) {
        SignalOptions replay;
        replay.kind = SignalKind::Replay;
        // The path is taken as written. It cannot contain `,` or `;`, because ParseSimOptions has
        // already split the text at those.
        replay.replayPath = std::string(text.substr(kReplay.size()));
        return replay;
    }
    constexpr std::string_view kFlat = "flat:";
    if (text.substr(0, kFlat.size()) == kFlat) {
        const auto value = ParseNumberIn(text.substr(kFlat.size()), 0, 0xFF);
        if (value) return SignalOptions{SignalKind::Flat, static_cast<uint8_t>(*value)};
    }
    return std::nullopt;
}

std::optional<DownloadLayout> ParseLayout(std::string_view text) {
    const std::vector<std::string_view> fields = Split(text, ':');
    // Split returns at least one piece, so fields[0] exists even for an empty value. An id that
    // cannot be read is an empty optional, which equals neither layout constant and so is refused
    // below. The id may be decimal too: 512 is 0x0200.
    const auto id = ParseNumber(fields[0]);
    if (id == kLayout0200 && fields.size() == 1) return DownloadLayout{kLayout0200, 0, 0, 0};
    if (id != kLayout0288 || fields.size() != 4) return std::nullopt;
    const auto block = ParseNumberIn(fields[1], 1, 0x10000);
    const auto start = ParseNumberIn(fields[2], 0, 0xFFFFFFFF);
    // The sum below is in 64 bits and may reach exactly 0x100000000: a start of 0xFFFF0000 with a
    // length of 0x10000 ends at the last address and is accepted, one byte more is not.
    const auto length = ParseNumberIn(fields[3], 1, kMaxAppLength);
    // The application area must not wrap around the 32-bit address space.
    if (!block || !start || !length || *start + *length > 0x100000000ULL) return std::nullopt;
    return DownloadLayout{kLayout0288, static_cast<uint32_t>(*block),
                          static_cast<uint32_t>(*start), static_cast<uint32_t>(*length)};
}

// "KIND@N[+M...]" appended to `faults`; a position that already has a fault is refused, since
// one reply cannot be spoilt two ways.
bool ParseFaults(std::string_view text, std::vector<Fault>& faults) {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, at);
    const FaultName* found = nullptr;
    for (const FaultName& candidate : kFaultNames)
        if (candidate.name == name) found = &candidate;
    if (found == nullptr) return false;
    // Each accepted position is appended at once, so the duplicate test also covers this same
    // list: "late@3+3" is refused just like two fault keys that both name 3. A failure leaves the
    // earlier positions in `faults`, which does no harm because ParseSimOptions then drops the
    // whole controller.
    for (const std::string_view piece : Split(text.substr(at + 1), '+')) {
        // Positions count from 1, so 0 is refused; the upper bound is merely the largest number
        // there is.
        const auto position = ParseNumberIn(piece, 1, std::numeric_limits<uint64_t>::max());
        if (!position) return false;
        for (const Fault& existing : faults)
            if (existing.position == *position) return false;
        faults.push_back(Fault{found->kind, *position});
    }
    return true;
}

// "K[@F][+K[@F]...]" for dead channels (percent 0), "K:P[+K:P...]" for weak ones; appended to
// `damage`. A channel named twice, here or by the other key, is refused: it cannot read two ways.
bool ParseDamage(std::string_view text, bool weak, std::vector<ChannelDamage>& damage) {
    for (const std::string_view piece : Split(text, '+')) {
        // Starts as a channel that is dead from frame 1 on, which is what a plain "K" in the dead
        // list means. The branches below change what the piece spells out.
        ChannelDamage entry;
        std::string_view channel = piece;
        // The two forms do not mix. "3:50@9" as a weak channel fails because "50@9" is no number,
        // and "3:50" as a dead one fails because the whole piece is then read as the channel.
        if (weak) {
            const std::size_t colon = piece.find(':');
            if (colon == std::string_view::npos) return false;
            const auto percent = ParseNumberIn(piece.substr(colon + 1), 0, 100);
            if (!percent) return false;
            entry.percent = static_cast<uint8_t>(*percent);
            channel = piece.substr(0, colon);
        } else if (const std::size_t at = piece.find('@'); at != std::string_view::npos) {
            const auto from = ParseNumberIn(piece.substr(at + 1), 1,
                                            std::numeric_limits<uint64_t>::max());
            if (!from) return false;
            entry.fromFrame = *from;
            channel = piece.substr(0, at);
        }
        // A coarse limit only. Whether the channel lies in the frame cannot be told yet, since the
        // channels key may still follow; CheckDamagedChannels decides that later.
        const auto index = ParseNumberIn(channel, 0, 0xFFFF);
        if (!index) return false;
        entry.channel = static_cast<uint32_t>(*index);
        for (const ChannelDamage& existing : damage)
            if (existing.channel == entry.channel) return false;
        damage.push_back(entry);
    }
    return true;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The result is never empty, which matters because the callers of the Apply functions take an
// empty text for success.
std::string BadValue(std::string_view key, std::string_view value, std::string_view expected) {
    return "bad value " + Quoted(value) + " for " + Quoted(key) + " (expected " +
           std::string(expected) + ")";
}

// Writes `target` only once the number has passed the range check, so the cast loses nothing and a
// refused value leaves the field as it was.
std::string U16(std::string_view key, std::string_view value, uint16_t& target) {
    const auto number = ParseNumberIn(value, 0, 0xFFFF);
    if (!number) return BadValue(key, value, "a number from 0 to 0xFFFF");
    target = static_cast<uint16_t>(*number);
    return {};
}

std::string ApplyChannels(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto channels = ParseChannels(value);
    if (!channels)
        // A leading 0x always starts a hex count, which is easy to forget when the first count
        // is 0: "0x240" is the single count 0x240, not 0 by 240.
        return BadValue(key, value,
                        "AxB, two channel counts adding up to 1 to 65535, such as 400x240 or "
                        "in hex 0x190x0xF0; a count that starts with 0x is hex, so 0 by 240 "
                        "is 0x0x240 or 0x0x0xF0");
    o.channelsA = static_cast<uint16_t>(channels->first);
    o.channelsB = static_cast<uint16_t>(channels->second);
    return {};
}

std::string ApplySignal(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto signal = ParseSignal(value);
    if (!signal)
        return BadValue(key, value, "touch, ramp, flat:V with V from 0 to 255, or replay:FILE");
    // Dead and weak channels given before the signal stay.
    std::vector<ChannelDamage> damage = std::move(o.signal.damage);
    // Assigning the signal replaces the whole struct, its damage list included, hence the move
    // before and after. Thus "dead=3,signal=ramp" and "signal=ramp,dead=3" give the same options.
    o.signal = *signal;
    o.signal.damage = std::move(damage);
    return {};
}

// Dead and weak channels share one list, told apart by their percent, so "dead=3,weak=3:50" is
// refused as a channel named twice.
std::string ApplyDead(std::string_view key, std::string_view value, ControllerOptions& o) {
    if (ParseDamage(value, false, o.signal.damage)) return {};
    return BadValue(key, value,
                    "K[@F][+K[@F]...]: channel K, counted from 0 over the whole frame, reads 0 "
                    "(from frame F on, 1 the first); each channel once");
}

std::string ApplyWeak(std::string_view key, std::string_view value, ControllerOptions& o) {
    if (ParseDamage(value, true, o.signal.damage)) return {};
    return BadValue(key, value,
                    "K:P[+K:P...]: channel K, counted from 0 over the whole frame, reads P per "
                    "cent (0 to 100) of its level; each channel once");
}

// The message spells out the value of kMaxLatencyUs as text, so the two must be changed together.
// The same holds for the limits in ApplyReplug, ApplyScheduleTime and ApplyLayout.
std::string ApplyLatency(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto number = ParseNumberIn(value, 0, kMaxLatencyUs);
    if (!number) return BadValue(key, value, "microseconds from 0 to 10000000");
    o.latencyUs = static_cast<uint32_t>(*number);
    return {};
}

std::string ApplyReportLength(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto number = ParseNumberIn(value, 1, 64);
    if (!number) return BadValue(key, value, "a report length from 1 to 64");
    o.reportLength = static_cast<uint8_t>(*number);
    return {};
}

std::string ApplyLayout(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto layout = ParseLayout(value);
    if (!layout)
        return BadValue(key, value,
                        "0x0200 or 0x0288:BLOCK:APPSTART:APPLENGTH, BLOCK from 1 to 65536, "
                        "APPLENGTH from 1 to 0x1000000, the region inside 32-bit addresses");
    o.layout = *layout;
    return {};
}

std::string ApplyMode(std::string_view key, std::string_view value, ControllerOptions& o) {
    if (value == "normal") {
        o.mode = ControllerMode::Normal;
    } else if (value == "download") {
        o.mode = ControllerMode::Download;
    } else {
        return BadValue(key, value, "normal or download");
    }
    return {};
}

std::string ApplyReplug(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto number = ParseNumberIn(value, 0, kMaxReplugMs);
    if (!number) return BadValue(key, value, "milliseconds from 0 to 600000");
    o.replugMs = static_cast<uint32_t>(*number);
    return {};
}

// arrive=MS and leave=MS.
std::string ApplyScheduleTime(std::string_view key, std::string_view value,
                              std::optional<uint32_t>& time) {
    const auto number = ParseNumberIn(value, 0, kMaxScheduleMs);
    if (!number) return BadValue(key, value, "milliseconds from 0 to 86400000");
    time = static_cast<uint32_t>(*number);
    return {};
}

std::string ApplyDump(std::string_view key, std::string_view value, ControllerOptions& o) {
    // An empty dumpPath means that nothing is written, so accepting an empty value would silently
    // turn the key into no request at all.
    if (value.empty()) return BadValue(key, value, "a file name");
    o.dumpPath = std::string(value);
    return {};
}

std::string ApplySeed(std::string_view key, std::string_view value, ControllerOptions& o) {
    const auto number = ParseNumberIn(value, 0, 0xFFFFFFFF);
    if (!number) return BadValue(key, value, "a number from 0 to 0xFFFFFFFF");
    o.seed = static_cast<uint32_t>(*number);
    return {};
}

std::string ApplyPort(std::string_view key, std::string_view value, ControllerOptions& o) {
    if (!IsValidPortName(value)) return BadValue(key, value, kPortNameForm);
    o.port = std::string(value);
    return {};
}

// Printable ASCII without blanks, at most 126 characters: what a USB string descriptor that
// names a serial number holds in practice.
std::string ApplySerial(std::string_view key, std::string_view value, ControllerOptions& o) {
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative, so below
    // the blank, or above '~'. all_of is true for an empty text, which is why emptiness is tested
    // separately.
    const bool printable = std::all_of(value.begin(), value.end(),
                                       [](char c) { return c > ' ' && c <= '~'; });
    if (value.empty() || value.size() > 126 || !printable)
        return BadValue(key, value, "1 to 126 printable characters without blanks");
    o.serial = std::string(value);
    return {};
}

std::string ApplyFault(std::string_view key, std::string_view value, ControllerOptions& o) {
    if (ParseFaults(value, o.faults)) return {};
    return BadValue(key, value,
                    "KIND@N[+M...] with distinct positions from 1, KIND one of noreply, late, "
                    "badheader, badsum, wrongcode, wrongindex, wronglength, unplug, refuse");
}

// One key of the option text and the function that handles it. A plain function pointer is enough,
// since the functions keep no state and get the controller passed in.
struct KeyRule {
    std::string_view key;
    // Applies the value to the options; returns an error text, empty on success.
    std::string (*apply)(std::string_view key, std::string_view value, ControllerOptions& o);
    // Faults add up; any other key given twice is more likely a slip than intent.
    bool repeatable = false;
};

// The order of rows has no effect, as FindKey compares whole keys. The lambdas capture nothing and
// so convert to the function pointer; they serve keys whose function writes to a field given by
// reference, which lets several keys share it.
constexpr std::array<KeyRule, 19> kKeys = {{
    {"vid", [](auto k, auto v, ControllerOptions& o) { return U16(k, v, o.vendorId); }},
    {"pid", [](auto k, auto v, ControllerOptions& o) { return U16(k, v, o.productId); }},
    {"variant", [](auto k, auto v, ControllerOptions& o) { return U16(k, v, o.variant); }},
    {"dfu_vid", [](auto k, auto v, ControllerOptions& o) { return U16(k, v, o.downloadVendorId); }},
    {"channels", ApplyChannels},
    {"signal", ApplySignal},
    {"dead", ApplyDead},
    {"weak", ApplyWeak},
    {"latency_us", ApplyLatency},
    {"reportlen", ApplyReportLength},
    {"layout", ApplyLayout},
    {"mode", ApplyMode},
    {"replug_ms", ApplyReplug},
    {"dump", ApplyDump},
    {"seed", ApplySeed},
    {"port", ApplyPort},
    {"serial", ApplySerial},
    {"arrive", [](auto k, auto v, ControllerOptions& o) { return ApplyScheduleTime(k, v, o.arriveMs); }},
    {"leave", [](auto k, auto v, ControllerOptions& o) { return ApplyScheduleTime(k, v, o.leaveMs); }},
}};

// Its function appends to the controller's list instead of replacing a value, so
// "fault=late@3,fault=badsum@7" gives two faults.
constexpr KeyRule kFaultKey{"fault", ApplyFault, true};

// Matches exactly, case included, and returns null for an unknown key. The pointer refers to a
// constant table, so it stays valid.
const KeyRule* FindKey(std::string_view key) {
    if (key == kFaultKey.key) return &kFaultKey;
    for (const KeyRule& rule : kKeys)
        if (rule.key == key) return &rule;
    return nullptr;
}

}  // namespace

std::string CheckDamagedChannels(const ControllerOptions& options) {
    // The counts may add up to more than a frame holds, so the smaller of the two is the limit.
    // They must add up to at least 1, or the last channel number in the message would wrap around.
    const std::size_t channels =
        std::min<std::size_t>(std::size_t{options.channelsA} + options.channelsB, kFrameSize);
    for (const ChannelDamage& entry : options.signal.damage) {
        // Channels count from 0, so with channels=2x1 channel 3 is already outside. The word in
        // the message follows the percent, not the key: weak=9:0 is reported as dead.
        if (entry.channel >= channels)
            return std::string(entry.percent == 0 ? "dead" : "weak") + " channel " +
                   std::to_string(entry.channel) +
                   " is not in the frame, whose channels are 0 to " +
                   std::to_string(channels - 1);
    }
    return {};
}

std::string ControllerPort(const ControllerOptions& options, std::size_t index) {
    // The default depends on the position in the list, starting at 1: index 0 gives "1-1".
    // Inserting a controller therefore shifts the default ports of those after it.
    return options.port.empty() ? "1-" + std::to_string(index + 1) : options.port;
}

const char* ToString(FaultKind kind) {
    for (const FaultName& entry : kFaultNames)
        if (entry.kind == kind) return entry.name.data();
    return "?";
}

SimOptionsResult ParseSimOptions(std::string_view text) {
    SimOptionsResult result;
    // Built apart from the result and moved in at the very end, so every early return leaves
    // result.options empty beside the error.
    SimOptions options;
    for (const std::string_view controllerText : Split(text, ';')) {
        ControllerOptions controller;
        // The non-repeatable keys met so far in this controller, as views into `text`. It starts
        // empty for each controller, so the same key may appear once in every one.
        std::vector<std::string_view> seen;
        // Split gives one empty piece for an empty text, which would be refused below for having
        // no '='. Skipping it keeps the defaults. A stray comma, as in "vid=1,", is still refused.
        if (!controllerText.empty()) {
            for (const std::string_view entry : Split(controllerText, ',')) {
                // The first '=' ends the key, so the value may contain more of them:
                // "dump=a=b.bin" names the file "a=b.bin".
                const std::size_t eq = entry.find('=');
                if (eq == std::string_view::npos) {
                    result.error = "expected key=value, got " + Quoted(entry) + " in --simulate";
                    return result;
                }
                const std::string_view key = entry.substr(0, eq);
                if (key.empty()) {
                    result.error = "empty key in --simulate";
                    return result;
                }
                const KeyRule* rule = FindKey(key);
                if (rule == nullptr) {
                    result.error = "unknown key " + Quoted(key) + " in --simulate";
                    return result;
                }
                if (!rule->repeatable) {
                    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                        result.error = Quoted(key) + " given twice in --simulate";
                        return result;
                    }
                    seen.push_back(key);
                }
                std::string error = rule->apply(key, entry.substr(eq + 1), controller);
                if (!error.empty()) {
                    result.error = std::move(error);
                    return result;
                }
            }
        }
        // A recording's channel counts are known only once it is opened, which is not the
        // parser's business (OpenReplaySignals does it and checks the channels then).
        if (controller.signal.kind == SignalKind::Replay) {
            // Taken from the keys seen and not from the counts, because "channels=400x240" leaves
            // the same numbers as the defaults and yet must agree with the recording.
            controller.signal.channelsGiven =
                std::find(seen.begin(), seen.end(), std::string_view("channels")) != seen.end();
        } else {
            // Runs after all keys of the controller, so that "dead=5,channels=10x10" is checked
            // against the counts given and not against the defaults.
            result.error = CheckDamagedChannels(controller);
            if (!result.error.empty()) return result;
        }
        // A missing arrival counts as time 0, so "leave=0" alone is refused, and so is a stay of
        // no length such as "arrive=500,leave=500".
        if (controller.leaveMs && *controller.leaveMs <= controller.arriveMs.value_or(0)) {
            result.error = "leave=" + std::to_string(*controller.leaveMs) +
                           " is not after the controller arrives in --simulate";
            return result;
        }
        options.controllers.push_back(std::move(controller));
    }
    // Two controllers cannot be plugged into one port at once; one after the other they can.
    const auto together = [](const ControllerOptions& a, const ControllerOptions& b) {
        const auto from = [](const ControllerOptions& c) { return c.arriveMs.value_or(0); };
        const auto until = [](const ControllerOptions& c) {
            // Stands for a controller that stays. It is later than any time the keys accept, as
            // kMaxScheduleMs is far below the 32-bit maximum.
            return c.leaveMs.value_or(std::numeric_limits<uint32_t>::max());
        };
        // The moment of leaving no longer belongs to the stay. With leave=1000 on one controller
        // and arrive=1000 on the other, 1000 < 1000 is false and they may share a port.
        return from(a) < until(b) && from(b) < until(a);
    };
    for (std::size_t i = 0; i < options.controllers.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Compares the ports in effect, defaults included: a first controller with port=1-2
            // clashes with a second that gives none. With j below i each pair is tested once, and
            // the message names the earlier one first.
            const std::string port = ControllerPort(options.controllers[i], i);
            if (port == ControllerPort(options.controllers[j], j) &&
                together(options.controllers[i], options.controllers[j])) {
                result.error = "controllers " + std::to_string(j + 1) + " and " +
                               std::to_string(i + 1) + " are both at port " + Quoted(port) +
                               " at once in --simulate; give each a port of its own, or times "
                               "(arrive, leave) that do not meet";
                return result;
            }
        }
    }
    result.options = std::move(options);
    return result;
}

}  // namespace irtouch::sim
