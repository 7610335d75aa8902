#pragma once
// Holding off the system's sleep and shutdown while work runs that must not be cut short (a
// controller's firmware being written): a hold, asked for once, lasts while its object lives.
//
// Asking never fails the work and never waits long. Where the system cannot or will not hold
// (no logind or no system bus on Linux, a container, a minimal guest), the object holds nothing
// and says why, and the work runs on all the same.
//
// Linux asks logind for a blocking inhibitor lock on the system bus (the bus whose address
// DBUS_SYSTEM_BUS_ADDRESS gives, or the usual socket); the lock is a file descriptor, held open
// while the object lives. Windows marks the thread that takes the hold as needing the system; the
// hold must then go on the thread that took it, as a procedure's holds do.

#include <chrono>
#include <memory>
#include <string>

namespace irtouch {

// How long asking may take at most before the work runs on without a hold.
inline constexpr std::chrono::milliseconds kSleepHoldTimeout{1000};

class SleepHold {
public:
    // Holds nothing.
    SleepHold() = default;
    SleepHold(SleepHold&& other) noexcept = default;
    SleepHold& operator=(SleepHold&& other) noexcept = default;
    SleepHold(const SleepHold&) = delete;
    SleepHold& operator=(const SleepHold&) = delete;

    // Asks the system to hold off sleep and shutdown. `who` names the program and `why` says in
    // a plain sentence what it is doing, as the system shows them to whoever tries to sleep or
    // shut down meanwhile. Returns within about `timeout`, held or not.
    static SleepHold Take(const std::string& who, const std::string& why,
                          std::chrono::milliseconds timeout = kSleepHoldTimeout);

    bool Held() const { return m_token != nullptr; }
    // Why nothing is held, as a clause ("logind is not reachable: ..."); empty while held, and
    // for a hold that was never asked for or has been let go.
    const std::string& Failure() const { return m_failure; }

    // What a hold holds off on this system, as the start of a sentence: "Sleep and shutdown are
    // held off", or less where the system lets a program hold off less.
    static const char* HeldOffText();

    // Lets the hold go now rather than when the object goes.
    void Release() {
        m_token.reset();
        m_failure.clear();
    }

private:
    // What the system handed out for the hold, defined by each system's backend.
    struct Token;
    struct TokenRelease {
        void operator()(Token* token) const;
    };

    std::unique_ptr<Token, TokenRelease> m_token;
    std::string m_failure;
};

}  // namespace irtouch
