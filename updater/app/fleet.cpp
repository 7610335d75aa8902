#include "updater/app/fleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

#include "composition/output_files.h"
#include "composition/station_log.h"
#include "platform/line_stream.h"
#include "platform/printable_text.h"
#include "platform/port_filter.h"
#include "updater/app/action_log.h"
#include "updater/app/controller_session.h"
#include "updater/app/progress_line.h"
#include "updater/firmware/controller_list.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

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

ConfiguredDevice ConfiguredAndSaid(const UpdaterCommand& command, std::FILE* err) {
    const ConfiguredDevice configured = ReadConfiguredDevice(command.settingsPath);
    if (configured.vendorId != 0)
        std::fprintf(err, "kestrune: %s\n",
                     ConfiguredDeviceNote(command.settingsPath, configured).c_str());
    return configured;
}

AttachedController IdentityOf(const ControllerRow& row) {
    return {row.port, row.instanceId, {}, row.attributes, row.serial, row.plug};
}

FleetOutcome ServeController(const UpdaterCommand& command, const ControllerRow& row,
                             HidPlatform& atPort, DeviceLister& atPortLister,
                             const UpdaterConsole& console, const ReadFirmware* file,
                             const std::function<void(bool error, std::string_view line)>& line,
                             ProcedureView* progress) {
    ActionResult result;
    const Clock::time_point start = Clock::now();
    {
        LineStream out([&](std::string_view text) { line(false, text); });
        LineStream err([&](std::string_view text) { line(true, text); });
        UpdaterConsole own = console;
        own.out = out.File();
        own.err = err.File();
        own.terminal = false;
        own.progress = progress;
        UpdaterCommand atThisPort = command;
        atThisPort.port = row.port;
        if (own.out != nullptr && own.err != nullptr)
            result = RunOnController(atThisPort, atPort, atPortLister, own, file);
        else
            result.cause = "cannot set up the output of this controller";
    }
    FleetOutcome outcome = OutcomeOf(std::move(result));
    outcome.port = row.port;
    outcome.controller = IdentityOf(row);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

int RunOnEveryController(const UpdaterCommand& command, HidPlatform& platform,
                         DeviceLister& lister, const UpdaterConsole& console) {
    const auto steadyStart = Clock::now();
    FleetReport report;
    report.run = BeginRun("kestrune", command.toolVersion, ActionWord(command.action),
                          command.labels);
    JsonReport json(command.jsonPath);
    if (!json.Open(console.err)) return kExitFailure;
    // Listing counts each controller, so the log is opened before.
    StationLog log(command.logPath);
    if (!OpenActionLog(log, console.err)) return kExitFailure;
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
        WriteActionLog(log, report, console.err);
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
        RowProgress progress(board, index);
        outcomes[index] = ServeController(
            command, rows[index], atPort, atPortLister, console, file ? &*file : nullptr,
            [&](bool error, std::string_view line) { board.Line(index, error, line); },
            terminal ? &progress : nullptr);
        board.Done(index, ResultWord(outcomes[index].result));
    });

    std::fputs(FleetTable(outcomes).c_str(), human);
    std::fflush(human);
    EndRun(report.run, steadyStart);
    const int status = FleetExitStatus(outcomes);
    const bool reported = json.Write(FleetJson(report), console);
    if (reported && !json.OnStandardOutput() && json.Wanted()) {
        std::fprintf(human, "JSON report written to %s\n", PrintableText(command.jsonPath).c_str());
        std::fflush(human);
    }
    // A unit served but not in the log must not pass for a success.
    const bool logged = WriteActionLog(log, report, console.err);
    if ((!reported || !logged) && status == kExitSuccess) return kExitFailure;
    return status;
}

}  // namespace irtouch
