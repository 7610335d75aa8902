#include "composition/backend_command_line.h"

namespace irtouch {

const char* const kBackendUsage =
    "  --simulate[=OPTIONS]  use simulated controllers instead of the real HID devices;\n"
    "                        OPTIONS: key=value pairs separated by ',' (vid, pid, variant,\n"
    "                        channels, signal, latency_us, reportlen, layout, dfu_vid, mode,\n"
    "                        replug_ms, dump, seed, fault, dead, weak), controllers separated\n"
    "                        by ';'\n"
    "  --trace FILE          write every report in both directions to FILE\n";

void AddBackendOptions(ProgramCommandLine& commandLine) {
    commandLine.Add(QCommandLineOption(QStringLiteral("simulate"), QString(),
                                       QStringLiteral("OPTIONS")),
                    /*optionalValue=*/true);
    commandLine.Add(
        QCommandLineOption(QStringLiteral("trace"), QString(), QStringLiteral("FILE")));
}

bool ReadBackendOptions(const ProgramCommandLine& commandLine, BackendOptions& options,
                        std::string& error) {
    options.simulate = commandLine.IsSet(QStringLiteral("simulate"));
    if (options.simulate) options.simulateOptions = commandLine.Value(QStringLiteral("simulate"));
    if (commandLine.IsSet(QStringLiteral("trace"))) {
        options.tracePath = commandLine.Value(QStringLiteral("trace"));
        if (options.tracePath.empty()) {
            error = "--trace needs a file name";
            return false;
        }
    }
    return true;
}

}  // namespace irtouch
