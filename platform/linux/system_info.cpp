/*
 * Asks the system for the host name and a stream's terminal width, with a fallback value when a
 * call fails.
 */
#include "platform/system_info.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>

#include "platform/command_word.h"

namespace irtouch {

std::string HostName() {
    // Zero-filled, with the last byte withheld from gethostname, so the name stays terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
    return name;
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (!IsTerminal(stream) || ::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string CommandWord(const std::string& text) { return PosixShellWord(text); }

}  // namespace irtouch
