#include "updater/app/fleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

#include "composition/output_files.h"
#include "platform/line_stream.h"
#include "platform/printable_text.h"
#include "platform/port_filter.h"
#include "updater/app/controller_session.h"
#include "updater/app/progress_line.h"
#include "updater/firmware/controller_list.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// The action as a report names it.
const char* ActionWord(UpdaterAction action) {
    switch (action) {
        case UpdaterAction::Connect: return "connect";
        case UpdaterAction::Download: return "download";
        case UpdaterAction::Erase: return "erase";
        case UpdaterAction::Default: return "default";
        case UpdaterAction::List: return "list";
        case UpdaterAction::Status: return "status";
        case UpdaterAction::Info: return "info";
        case UpdaterAction::None: break;
    }
    return "none";
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// What every controller says, shown together. In a log each line is prefixed with its port. On a
// terminal, one row per controller stays at the bottom and is redrawn in place: the lines are
// printed above it as they come, the rows show each transfer's progress or the last line said.
class Board {
public:
    Board(std::FILE* out, std::FILE* err, bool terminal, int columns,
          const std::vector<std::string>& ports)
        : m_out(out), m_err(err), m_terminal(terminal),
          m_columns(columns > 0 ? static_cast<std::size_t>(columns) : 80) {
        for (const std::string& port : ports) {
            m_rows.push_back({port, "starting"});
            m_portWidth = std::max(m_portWidth, port.size());
        }
        std::lock_guard lock(m_mutex);
        if (m_terminal) DrawLocked(nullptr);
    }

    void Line(std::size_t index, bool error, std::string_view text) {
        std::lock_guard lock(m_mutex);
        Row& row = m_rows[index];
        const std::string line = "[" + row.port + "] " + std::string(text);
        if (!m_terminal) {
            std::FILE* stream = error ? m_err : m_out;
            std::fprintf(stream, "%s\n", line.c_str());
            std::fflush(stream);
            return;
        }
        row.said = std::string(text);
        row.total = 0;
        DrawLocked(&line);
    }

    void Progress(std::size_t index, uint16_t done, uint16_t total) {
        std::lock_guard lock(m_mutex);
        Row& row = m_rows[index];
        row.done = done;
        row.total = total;
        // A redraw at every packet of every controller would keep a terminal busy for nothing.
        const Clock::time_point now = Clock::now();
        if (done != total && now - m_lastDraw < std::chrono::milliseconds(100)) return;
        DrawLocked(nullptr);
    }

    void Done(std::size_t index, std::string_view result) {
        std::lock_guard lock(m_mutex);
        m_rows[index].said = "finished: " + std::string(result);
        m_rows[index].total = 0;
        if (m_terminal) DrawLocked(nullptr);
    }

private:
    struct Row {
        std::string port;
        std::string said;  // the last line, shown while no transfer is running
        uint16_t done = 0;
        uint16_t total = 0;
    };

    // Moves up over the rows drawn last, prints `line` in their place and draws the rows below.
    void DrawLocked(const std::string* line) {
        std::string text;
        if (m_drawn > 0) text += "\x1b[" + std::to_string(m_drawn) + "A";
        text += "\r\x1b[J";
        if (line != nullptr) text += *line + "\n";
        for (const Row& row : m_rows) {
            const std::string state =
                row.total != 0 ? FormatProgress(row.done, row.total, 0, {}) : row.said;
            text += FitToColumns(Padded(row.port, m_portWidth) + "  " + state, m_columns) + "\n";
        }
        std::fputs(text.c_str(), m_out);
        std::fflush(m_out);
        m_drawn = static_cast<int>(m_rows.size());
        m_lastDraw = Clock::now();
    }

    std::mutex m_mutex;
    std::FILE* m_out;
    std::FILE* m_err;
    const bool m_terminal;
    const std::size_t m_columns;
    std::vector<Row> m_rows;
    std::size_t m_portWidth = 0;
    int m_drawn = 0;
    Clock::time_point m_lastDraw{};
};

// A transfer's progress as one controller's row of the board.
class RowProgress final : public ProcedureView {
public:
    RowProgress(Board& board, std::size_t index) : m_board(board), m_index(index) {}
    void SetProgressRange(uint16_t high) override {
        m_total = high;
        m_board.Progress(m_index, 0, high);
    }
    void SetProgressPosition(uint16_t position) override {
        if (position != 0 && m_total != 0) m_board.Progress(m_index, position, m_total);
    }

private:
    Board& m_board;
    const std::size_t m_index;
    uint16_t m_total = 0;
};

const char* ResultWord(FleetResult result) {
    switch (result) {
        case FleetResult::Ok: return "ok";
        case FleetResult::NoReturn: return "no-return";
        case FleetResult::Failed: break;
    }
    return "failed";
}

// The device the settings file configures, said where it changes what is seen.
ConfiguredDevice ConfiguredAndSaid(const UpdaterCommand& command, std::FILE* err) {
    const ConfiguredDevice configured = ReadConfiguredDevice(command.settingsPath);
    if (configured.vendorId != 0)
        std::fprintf(err, "kestrune: %s\n",
                     ConfiguredDeviceNote(command.settingsPath, configured).c_str());
    return configured;
}

AttachedController IdentityOf(const ControllerRow& row) {
    return {row.port, row.instanceId, {}, row.attributes, row.serial};
}

// Where the JSON report goes: standard output, or a file opened before anything is done, so that
// a file that cannot be written (or a named pipe that nothing reads) refuses the run at once.
class JsonReport {
public:
    explicit JsonReport(const std::string& path) : m_destination(path) {}
    bool Wanted() const { return m_destination.Wanted(); }
    bool OnStandardOutput() const { return m_destination.OnStandardOutput(); }
    // False, said, when the file cannot be opened.
    bool Open(std::FILE* err) { return Said(m_destination.Open(), err); }
    // False, said, when it could not be written.
    bool Write(const QJsonObject& report, const UpdaterConsole& console) {
        if (!Wanted()) return true;
        return Said(m_destination.Write(QJsonDocument(report).toJson(QJsonDocument::Indented),
                                        console.out),
                    console.err);
    }

private:
    bool Said(const std::string& why, std::FILE* err) const {
        if (why.empty()) return true;
        std::fprintf(err, "kestrune: cannot write the JSON report: %s: %s\n",
                     PrintableText(m_destination.Path()).c_str(), PrintableText(why).c_str());
        return false;
    }

    ReportDestination m_destination;
};

}  // namespace

// A row longer than the terminal's line would wrap, and the redraw, which moves up one line a
// row, would then leave stale rows behind: a row is cut to one character less than the width
// (the last column would wrap on some terminals too). The rows are plain ASCII but for what a
// controller said, which is cut at a whole UTF-8 character.
std::string FitToColumns(std::string row, std::size_t columns) {
    const std::size_t room = columns > 1 ? columns - 1 : 1;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if ((static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
        if (++characters > room) {
            // Three dots in place of the last characters that fit.
            std::size_t cut = i;
            for (int dots = 0; dots < 3 && cut > 0; ++dots) {
                do {
                    --cut;
                } while (cut > 0 && (static_cast<unsigned char>(row[cut]) & 0xC0) == 0x80);
            }
            return row.substr(0, cut) + "...";
        }
    }
    return row;
}

QJsonObject ControllerListJson(const RunProvenance& run, const std::vector<ControllerRow>& rows) {
    QJsonObject report = ReportEnvelope(run);
    QJsonArray controllers;
    for (const ControllerRow& row : rows) {
        QJsonObject object = ControllerIdentityObject(IdentityOf(row));
        object[QStringLiteral("mode")] =
            row.kind == DeviceKind::DownloadDevice ? QStringLiteral("download")
                                                   : QStringLiteral("normal");
        object[QStringLiteral("kind")] = QString::fromLatin1(KindWord(row.kind));
        object[QStringLiteral("inUseBy")] =
            row.inUseBy.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(row.inUseBy));
        controllers.append(object);
    }
    report[QStringLiteral("reason")] =
        rows.empty() ? QJsonValue(QStringLiteral("no controller is attached")) : QJsonValue();
    report[QStringLiteral("controllers")] = controllers;
    return report;
}

int RunControllerList(const UpdaterCommand& command, HidPlatform& platform,
                      const UpdaterConsole& console) {
    const auto steadyStart = Clock::now();
    RunProvenance run = BeginRun("kestrune", command.toolVersion, "list", command.labels);
    JsonReport json(command.jsonPath);
    if (!json.Open(console.err)) return kExitFailure;
    const ConfiguredDevice configured = ConfiguredAndSaid(command, console.err);
    const std::vector<ControllerRow> rows = ListControllers(platform, configured);
    const auto mode = [](const ControllerRow& row) {
        return row.kind == DeviceKind::DownloadDevice ? "download" : "normal";
    };
    // With the report on standard output the table is left out: the report holds it all.
    if (!json.OnStandardOutput()) {
        std::size_t portWidth = 0;
        std::size_t instanceWidth = 0;
        std::size_t kindWidth = 0;  // only where a row says who drives its controller
        for (const ControllerRow& row : rows) {
            portWidth = std::max(portWidth, row.port.size());
            instanceWidth = std::max(instanceWidth, row.instanceId.size());
            if (!row.inUseBy.empty()) kindWidth = std::max(kindWidth, std::strlen(KindWord(row.kind)));
        }
        for (const ControllerRow& row : rows) {
            char ids[16];
            std::snprintf(ids, sizeof ids, "%04X:%04X", row.attributes.vendorId,
                          row.attributes.productId);
            const std::string kind = row.inUseBy.empty()
                                         ? std::string(KindWord(row.kind))
                                         : Padded(KindWord(row.kind), kindWidth) + "  in use by " +
                                               PrintableText(row.inUseBy);
            std::fprintf(console.out, "%s  %s  %s  %s  %s\n",
                         Padded(row.port, portWidth).c_str(), Padded(mode(row), 8).c_str(), ids,
                         Padded(row.instanceId, instanceWidth).c_str(), kind.c_str());
        }
        std::fflush(console.out);
    }
    if (rows.empty()) std::fprintf(console.err, "kestrune: no controller is attached\n");
    EndRun(run, steadyStart);
    return json.Write(ControllerListJson(run, rows), console) ? kExitSuccess : kExitFailure;
}

int FleetExitStatus(const std::vector<FleetOutcome>& outcomes) {
    bool failed = outcomes.empty();
    bool noReturn = false;
    for (const FleetOutcome& outcome : outcomes) {
        if (outcome.status > kExitSignalBase) return outcome.status;
        failed = failed || outcome.result == FleetResult::Failed;
        noReturn = noReturn || outcome.result == FleetResult::NoReturn;
    }
    if (failed) return kExitFailure;
    return noReturn ? kExitNoReturn : kExitSuccess;
}

const char* StateWord(const std::optional<DeviceKind>& state) {
    if (!state) return "unknown";
    if (IsNormalMode(*state)) return "normal";
    switch (*state) {
        case DeviceKind::DownloadDevice: return "download";
        case DeviceKind::NoDevice: return "absent";
        case DeviceKind::TooManyDevices: return "several";
        default: break;
    }
    return "unknown";
}

std::string FleetTable(const std::vector<FleetOutcome>& outcomes) {
    std::size_t portWidth = 4;
    for (const FleetOutcome& outcome : outcomes)
        portWidth = std::max(portWidth, outcome.port.size());
    std::string table = Padded("PORT", portWidth) + "  RESULT     STATE     SECONDS  MESSAGE\n";
    for (const FleetOutcome& outcome : outcomes) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%7.1f", outcome.seconds);
        table += Padded(outcome.port, portWidth) + "  " +
                 Padded(ResultWord(outcome.result), 9) + "  " + Padded(outcome.state, 8) + "  " +
                 seconds + "  " + outcome.message + "\n";
        if (!outcome.next.empty())
            table += std::string(portWidth + 2, ' ') + "next: " + outcome.next + "\n";
    }
    return table;
}

const char* FleetResultWord(const std::vector<FleetOutcome>& outcomes) {
    const int status = FleetExitStatus(outcomes);
    if (status == kExitSuccess) return "ok";
    return status == kExitNoReturn ? "no-return" : "failed";
}

// The file of --download or --erase: named even when it could not be read (its other keys then
// null).
QJsonObject FirmwareJson(const std::string& path, const std::optional<ReadFirmware>& read) {
    if (!read)
        return QJsonObject{{"file", ReportText(path)},
                           {"bytes", QJsonValue()},
                           {"sha256", QJsonValue()},
                           {"header", QJsonValue()}};
    const ReadFirmware& file = *read;
    QJsonObject object{
        {"file", ReportText(path)},
        {"bytes", static_cast<qint64>(file.bytes.size())},
        {"sha256", QString::fromLatin1(
                       QCryptographicHash::hash(
                           QByteArrayView(file.bytes.data(),
                                          static_cast<qsizetype>(file.bytes.size())),
                           QCryptographicHash::Sha256)
                           .toHex())},
    };
    if (file.header) {
        char version[16];
        std::snprintf(version, sizeof version, "0x%04x",
                      static_cast<unsigned>(file.header->firmwareVersion));
        object[QStringLiteral("header")] = QJsonObject{
            {"vendorId", QString::fromStdString(HexId(file.header->usbVid))},
            {"productId", QString::fromStdString(HexId(file.header->usbPid))},
            {"version", QString::fromLatin1(version)},
        };
    } else {
        object[QStringLiteral("header")] = QJsonValue();
    }
    return object;
}

QJsonObject FleetJson(const FleetReport& report) {
    QJsonObject object = ReportEnvelope(report.run);
    object[QStringLiteral("result")] = QString::fromLatin1(FleetResultWord(report.outcomes));
    object[QStringLiteral("reason")] =
        report.reason.empty() ? QJsonValue() : QJsonValue(ReportText(report.reason));
    object[QStringLiteral("firmware")] =
        report.firmwarePath.empty() ? QJsonValue()
                                    : QJsonValue(FirmwareJson(report.firmwarePath, report.firmware));
    QJsonArray controllers;
    for (const FleetOutcome& outcome : report.outcomes) {
        QJsonObject entry = ControllerIdentityObject(outcome.controller);
        entry[QStringLiteral("port")] = ReportText(outcome.port);
        entry[QStringLiteral("result")] = QString::fromLatin1(ResultWord(outcome.result));
        entry[QStringLiteral("message")] = ReportText(outcome.message);
        entry[QStringLiteral("state")] = ReportText(outcome.state);
        entry[QStringLiteral("next")] = ReportText(outcome.next);
        entry[QStringLiteral("seconds")] = std::round(outcome.seconds * 1000.0) / 1000.0;
        controllers.append(entry);
    }
    object[QStringLiteral("controllers")] = controllers;
    return object;
}

int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console) {
    const auto steadyStart = Clock::now();
    FleetReport report;
    report.run = BeginRun("kestrune", command.toolVersion, ActionWord(command.action),
                          command.labels);
    JsonReport json(command.jsonPath);
    if (!json.Open(console.err)) return kExitFailure;
    const ConfiguredDevice configured = ConfiguredAndSaid(command, console.err);
    const std::vector<ControllerRow> rows = ListControllers(platform, configured);
    std::vector<FleetOutcome>& outcomes = report.outcomes;
    outcomes.resize(rows.size());
    if (rows.empty()) {
        std::fprintf(console.err, "kestrune: no controller is attached: check the cables, then run "
                                  "the command again\n");
        report.reason = "no controller is attached";
        EndRun(report.run, steadyStart);
        json.Write(FleetJson(report), console);
        return kExitFailure;
    }
    std::vector<std::string> ports;
    for (const ControllerRow& row : rows) ports.push_back(row.port);
    std::FILE* human = json.OnStandardOutput() ? console.err : console.out;
    const bool terminal = console.terminal && !json.OnStandardOutput();
    // The file is read once for all: every controller gets the same bytes, and its information
    // is shown once, above the controllers' lines.
    std::optional<ReadFirmware>& file = report.firmware;
    if (command.action == UpdaterAction::Download || command.action == UpdaterAction::Erase) {
        file = ReadFirmwareOnce(command, platform, console.err);
        report.firmwarePath = command.file;
    }
    Board board(human, console.err, terminal, console.columns, ports);

    RunAtEachPort(platform, lister, ports, [&](std::size_t index, HidPlatform& atPort,
                                               DeviceLister& atPortLister) {
        FleetOutcome& outcome = outcomes[index];
        outcome.port = ports[index];
        outcome.controller = IdentityOf(rows[index]);
        ActionResult result;
        const Clock::time_point start = Clock::now();
        {
            LineStream out([&](std::string_view line) { board.Line(index, false, line); });
            LineStream err([&](std::string_view line) { board.Line(index, true, line); });
            RowProgress progress(board, index);
            UpdaterConsole own = console;
            own.out = out.File();
            own.err = err.File();
            own.terminal = false;
            own.progress = terminal ? &progress : nullptr;
            UpdaterCommand atThisPort = command;
            atThisPort.port = ports[index];
            if (own.out != nullptr && own.err != nullptr)
                result = RunOnController(atThisPort, atPort, atPortLister, own,
                                         file ? &*file : nullptr);
            else
                result.cause = "cannot set up the output of this controller";
        }
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        outcome.status = result.status;
        outcome.result = result.status == kExitSuccess    ? FleetResult::Ok
                         : result.status == kExitNoReturn ? FleetResult::NoReturn
                                                          : FleetResult::Failed;
        outcome.message = std::move(result.cause);
        outcome.state = StateWord(result.state);
        outcome.next = std::move(result.next);
        board.Done(index, ResultWord(outcome.result));
    });

    std::fputs(FleetTable(outcomes).c_str(), human);
    std::fflush(human);
    EndRun(report.run, steadyStart);
    const int status = FleetExitStatus(outcomes);
    if (json.Write(FleetJson(report), console)) {
        if (!json.OnStandardOutput() && json.Wanted())
            std::fprintf(human, "JSON report written to %s\n", PrintableText(command.jsonPath).c_str());
        std::fflush(human);
    } else if (status == kExitSuccess) {
        return kExitFailure;
    }
    return status;
}

}  // namespace irtouch
