// kestrune's command line: the arguments, cut from the input at every NUL byte.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/command_line_input.h"
#include "updater/app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch;
    const UpdaterCommandLineResult result = ParseUpdaterCommandLine(fuzz::Arguments(data, size));
    fuzz::CheckPrintable(result.error);
    if (!result.error.empty()) return 0;
    const UpdaterCommandLine& o = result.options;
    fuzz::CheckBackend(o.backend);
    const UpdaterAction action = o.command.action;
    const bool takesFile = action == UpdaterAction::Info || action == UpdaterAction::Download ||
                           action == UpdaterAction::Erase;
    FUZZ_CHECK(takesFile != o.command.file.empty());
    FUZZ_CHECK(o.command.wait.count() >= 1 && o.command.wait.count() <= 3600);
    const bool switches = action == UpdaterAction::Connect || action == UpdaterAction::Download ||
                          action == UpdaterAction::Erase;
    FUZZ_CHECK(!o.command.options || switches);
    // --file chooses a file for the window, which an action never opens.
    FUZZ_CHECK(o.windowFile.empty() || action == UpdaterAction::None);
    return 0;
}
