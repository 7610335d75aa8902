#pragma once
// The system's ways of asking a program to stop. On Linux SIGINT and SIGTERM (SIGHUP and SIGPIPE
// are ignored: a dropped terminal or a reader that went away must not end a program halfway);
// on Windows Ctrl+C (as SIGINT) and Ctrl+Break or the console being closed (as SIGTERM).

namespace irtouch {

// `onStop` gets the signal's number (SIGINT or SIGTERM of <csignal>). It is called from a signal
// handler, or from a thread the console starts, so it may only store the number.
void InstallStopRequests(void (*onStop)(int signal));

}  // namespace irtouch
