/*
 * Carries the backend switches from the command line into a BackendOptions. A program declares
 * them with AddBackendOptions, parses its arguments, then calls ReadBackendOptions, which refuses
 * an empty file name or port. Values are only copied here; Backend::Create acts on them.
 */
#include "composition/backend_command_line.h"

namespace irtouch {

const char* const kBackendUsage =
    "  --simulate[=OPTIONS]  use simulated controllers instead of the real HID devices;\n"
    "                        OPTIONS: key=value pairs separated by ',' (vid, pid, variant,\n"
    "                        channels, signal, latency_us, reportlen, layout, dfu_vid, mode,\n"
    "                        replug_ms, dump, seed, port, serial, arrive, leave, fault,\n"
    "                        dead, weak),\n"
    "                        controllers separated by ';'\n"
    "  --device PORT         use only the controller at PORT (kestrune --list shows the ports),\n"
    "                        and follow it there when it restarts in its other mode\n"
    "  --trace FILE          write every report in both directions to FILE\n";

void AddBackendOptions(ProgramCommandLine& commandLine) {
    commandLine.Add(QCommandLineOption(QStringLiteral("simulate"), QString(),
                                       QStringLiteral("OPTIONS")),
                    /*optionalValue=*/true);
    commandLine.Add(
        QCommandLineOption(QStringLiteral("trace"), QString(), QStringLiteral("FILE")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("device"), QString(), QStringLiteral("PORT")));
}

// On false, options may already hold values read before the refused one.
bool ReadBackendOptions(const ProgramCommandLine& commandLine, BackendOptions& options,
                        std::string& error) {
    options.simulate = commandLine.IsSet(QStringLiteral("simulate"));
    // Unlike the two options below, an empty value is accepted, since --simulate may stand alone.
    if (options.simulate) options.simulateOptions = commandLine.Value(QStringLiteral("simulate"));
    if (commandLine.IsSet(QStringLiteral("trace"))) {
        options.tracePath = commandLine.Value(QStringLiteral("trace"));
        // Backend::Create takes an empty tracePath as no transcript, so without this check the
        // program would run untraced and say nothing.
        if (options.tracePath.empty()) {
            error = "--trace needs a file name";
            return false;
        }
    }
    if (commandLine.IsSet(QStringLiteral("device"))) {
        options.device = commandLine.Value(QStringLiteral("device"));
        // An empty device means any controller to Backend::Create, so letting it through would
        // silently drop the restriction to one port.
        if (options.device.empty()) {
            error = "--device needs a port, such as 1-1.3 (kestrune --list shows them)";
            return false;
        }
    }
    return true;
}

}  // namespace irtouch
