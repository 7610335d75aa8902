#pragma once
// The command lines' signals. Ctrl+C (SIGINT) and SIGTERM become a request that the command
// reads at its next safe point (between two data packets or two looks for a controller in an
// update, between two looks at a capture), so a transfer never ends in the middle of a packet
// and a check ends with its reports written. A dropped terminal (SIGHUP) and a closed output
// pipe (SIGPIPE) do not stop a command at all: what can no longer be written is lost, and the
// update or the check runs to its end.

#include <string>

namespace irtouch {

// A command stopped by a signal exits as a shell reports a program killed by it: 128 + the
// signal's number, 130 for SIGINT and 143 for SIGTERM.
inline constexpr int kExitSignalBase = 128;

// "SIGINT", "SIGTERM", or "signal N".
std::string SignalName(int signal);

// Installs the handlers for the process; for a command line only, never for a window.
void InstallStopSignals();

// The first of SIGINT and SIGTERM received since the handlers were installed, or 0.
int ReceivedStopSignal();

}  // namespace irtouch
