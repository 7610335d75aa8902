#pragma once
// What a program asks of the system it runs on about itself: the machine's name, whether its
// output is a terminal and how wide that is, and how its shells take a word of a command line.

#include <cstdio>
#include <string>

namespace irtouch {

// The machine's name, or "unknown" when it cannot be read.
std::string HostName();

// Whether `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The width of the terminal `stream` shows on, in columns; 0 when it is none or cannot be told.
int TerminalColumns(std::FILE* stream);

// `text` as one word of a command line of this system's shells (command_word.h).
std::string CommandWord(const std::string& text);

}  // namespace irtouch
