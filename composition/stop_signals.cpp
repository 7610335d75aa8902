#include "composition/stop_signals.h"

#include <csignal>

#include <atomic>

#include "platform/stop_requests.h"

namespace irtouch {

namespace {

// Lock-free, so the handler may store it; only the first signal is kept, since it decides the
// exit status and a second Ctrl+C while the command finishes its packet changes nothing.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void InstallStopSignals() { InstallStopRequests(OnStopSignal); }

int ReceivedStopSignal() { return g_stopSignal.load(); }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace irtouch
