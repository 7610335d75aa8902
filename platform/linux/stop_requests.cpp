#include "platform/stop_requests.h"

#include <signal.h>

namespace irtouch {

namespace {

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A blocking read or write in progress carries on; the request is read between packets.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopRequests(void (*onStop)(int signal)) {
    Handle(SIGINT, onStop);
    Handle(SIGTERM, onStop);
    Handle(SIGHUP, SIG_IGN);
    Handle(SIGPIPE, SIG_IGN);
}

}  // namespace irtouch
