#pragma once
// A system bus of the test's own with a fake logind on it, for the tests of holding off sleep and
// shutdown. The bus is a private dbus-daemon, which DBUS_SYSTEM_BUS_ADDRESS names while the
// fixture lives; the fake serves logind's Inhibit from a thread of the test, records each call,
// and hands out one end of a pipe as the lock, keeping the other end: that end reads end of file
// once every copy of the lock is closed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

struct sd_bus;
struct sd_bus_message;

namespace irtouch::test {

// Points DBUS_SYSTEM_BUS_ADDRESS at `address` while it lives, and puts back what was there.
class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address);
    ~SystemBusAddress();
    SystemBusAddress(const SystemBusAddress&) = delete;
    SystemBusAddress& operator=(const SystemBusAddress&) = delete;

private:
    std::optional<std::string> m_before;
};

// No system bus at all: the address names a socket that does not exist.
class NoSystemBus {
public:
    NoSystemBus() : m_address("unix:path=" + m_folder.File("no_bus_here")) {
        m_named.emplace(m_address);
    }
    const std::string& Address() const { return m_address; }

private:
    TempFolder m_folder;
    const std::string m_address;
    std::optional<SystemBusAddress> m_named;
};

class FakeLogind {
public:
    // How the fake answers Inhibit. Absent: the bus runs, but nothing owns logind's name.
    enum class Answer { Lock, Refuse, Never, Absent };

    struct Call {
        std::string what, who, why, mode;
        int lock = -1;  // the pipe end kept; -1 when no lock was handed out
    };

    // `onCall` runs on the fake's thread as each call comes, before it is answered.
    explicit FakeLogind(Answer answer = Answer::Lock, std::function<void()> onCall = {});
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // Whether the bus (and the fake, unless Absent) is up; a failure has been reported.
    bool Ready() const { return m_ready; }
    const std::string& Address() const { return m_address; }

    // The calls so far, in the order they came.
    std::vector<Call> Calls();
    // Waits for `count` calls; false, with the failure reported, when they do not come.
    bool WaitForCalls(std::size_t count);
    // Whether every copy of the lock handed out with call `index` is closed, waiting up to
    // `wait` for it.
    bool LockClosed(std::size_t index,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

private:
    friend struct InhibitHandler;  // logind's Inhibit as the fake answers it
    void Serve();

    const Answer m_answer;
    const std::function<void()> m_onCall;
    TempFolder m_folder;
    pid_t m_daemon = -1;
    std::string m_address;
    std::optional<SystemBusAddress> m_named;
    sd_bus* m_bus = nullptr;
    int m_stop = -1;  // an eventfd that ends the fake's thread
    std::thread m_thread;
    bool m_ready = false;

    std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<Call> m_calls;
    std::vector<sd_bus_message*> m_unanswered;  // Never: the calls kept, so none is answered
};

}  // namespace irtouch::test
