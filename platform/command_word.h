#pragma once
// A word of a command line as a person pastes it into the system's shell: a file name that holds
// a space, a quote or a character the shell acts on is quoted so that the program receives it as
// it stands. Each system's shells quote their own way; both forms are here, so each is tested on
// every system, and `CommandWord` (system_info.h) is the form of the system the program runs on.

#include <string>

namespace irtouch {

// `text` as one word of a POSIX shell: plain words as they are, anything else in single quotes.
std::string PosixShellWord(const std::string& text);

// `text` as one word of a Windows command line, as cmd.exe and PowerShell pass it on and the C
// runtime splits it: plain words (backslashes included) as they are, anything else in double
// quotes. cmd.exe still expands %NAME% and PowerShell $name inside double quotes; no one form
// keeps both literal, and file names seldom hold them.
std::string WindowsCommandWord(const std::string& text);

}  // namespace irtouch
