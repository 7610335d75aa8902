#pragma once
// The command line's signals. Ctrl+C (SIGINT) and SIGTERM become a request that the command
// reads at its next safe point, between two data packets or between two looks for a controller,
// so a transfer never ends in the middle of a packet. A dropped terminal (SIGHUP) and a closed
// output pipe (SIGPIPE) do not stop a command at all: what can no longer be written is lost, and
// the update runs to its end.

namespace irtouch {

// Installs the handlers for the process; for the command line only, never for the window.
void InstallStopSignals();

// The first of SIGINT and SIGTERM received since the handlers were installed, or 0.
int ReceivedStopSignal();

}  // namespace irtouch
