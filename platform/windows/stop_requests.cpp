#include "platform/stop_requests.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace irtouch {

namespace {

std::atomic<void (*)(int)> g_onStop{nullptr};

// Runs on a thread the console starts. Returning TRUE keeps the default, ending the process,
// away: the program ends at its next safe point. Closing the console ends it after the handler
// returns whatever it says, so that case, too, is only noted.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    void (*onStop)(int) = g_onStop.load();
    if (onStop == nullptr) return FALSE;
    switch (event) {
        case CTRL_C_EVENT: onStop(SIGINT); return TRUE;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: onStop(SIGTERM); return TRUE;
        default: break;
    }
    return FALSE;
}

}  // namespace

void InstallStopRequests(void (*onStop)(int signal)) {
    g_onStop.store(onStop);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace irtouch
