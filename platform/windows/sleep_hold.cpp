#include "platform/sleep_hold.h"

#include <windows.h>

// Windows keeps, for each thread, whether it needs the system to stay up, and does not let the
// system sleep for want of use while any thread of any program says so. So the holds of several
// threads (kestrune writes each controller of --all on a thread of its own) are each their own
// thread's. A thread says so until it says otherwise, so the holds of one thread are counted and
// only the last of them to go clears its state. The system takes no words from the program here,
// so `who` and `why` go unused.

namespace irtouch {

struct SleepHold::Token {
    DWORD thread = 0;
};

namespace {

thread_local int t_holds = 0;

}  // namespace

void SleepHold::TokenRelease::operator()(Token* token) const {
    // The state is the calling thread's: a hold let go on another thread than its own cannot
    // clear it, and leaves that thread's count alone.
    if (token->thread == GetCurrentThreadId() && --t_holds == 0)
        SetThreadExecutionState(ES_CONTINUOUS);
    delete token;
}

// A thread's state keeps the system from sleeping for want of use; a sleep or a shutdown that
// the user asks for, or the lid, it does not hold off.
const char* SleepHold::HeldOffText() { return "Idle sleep is held off"; }

SleepHold SleepHold::Take(const std::string&, const std::string&, std::chrono::milliseconds) {
    SleepHold hold;
    if (t_holds == 0 && SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        hold.m_failure = "Windows refused to keep the system running (SetThreadExecutionState "
                         "failed, error " +
                         std::to_string(GetLastError()) + ")";
        return hold;
    }
    ++t_holds;
    hold.m_token.reset(new Token{GetCurrentThreadId()});
    return hold;
}

}  // namespace irtouch
