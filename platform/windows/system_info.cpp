/*
 * Answers small questions about the host and its console, with a plain fallback where the system
 * gives no answer.
 */
#include "platform/system_info.h"

#include <io.h>
#include <windows.h>

#include "platform/command_word.h"

namespace irtouch {

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's size with the terminator and comes back as the name's length without
    // it.
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size) || size == 0) return "unknown";
    return std::string(name, size);
}

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    if (!IsTerminal(stream)) return 0;
    HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string CommandWord(const std::string& text) { return WindowsCommandWord(text); }

}  // namespace irtouch
