/*
 * Runs a private dbus-daemon and answers Inhibit calls on it. The constructor starts the daemon,
 * reads its address, publishes it in the environment, then connects to the bus as a client, takes
 * logind's name and starts a thread. That thread runs Serve, which lets sd-bus dispatch each call
 * to InhibitHandler::Run; Run records it under m_mutex and wakes WaitForCalls on the test's
 * thread. Once the thread runs, m_bus belongs to it until the destructor has joined it, so the bus
 * is released only after that.
 */
#include "tests/support/fake_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace irtouch::test {

namespace {

// Long enough for any loaded machine; the calls and locks waited for come in milliseconds.
constexpr std::chrono::seconds kPatience{30};

// A bus anyone may use for anything: the test's own processes are its only clients.
std::string BusConfig(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <listen>unix:path=" + socket + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

// The header befriends this struct, which lets the callback reach FakeLogind's private members
// without the header needing sd-bus's own types.
struct InhibitHandler {
    static int Run(sd_bus_message* message, void* userdata, sd_bus_error* error);
};

// Runs inside sd_bus_process on the fake's thread. A negative result makes sd-bus send an error
// reply, and a positive one means the call has been dealt with.
int InhibitHandler::Run(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    FakeLogind& self = *static_cast<FakeLogind*>(userdata);
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    // The strings read here belong to the message; Call copies them, so the record outlives it.
    if (const int r = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode); r < 0)
        return r;
    if (self.m_onCall) self.m_onCall();
    FakeLogind::Call call{what, who, why, mode};
    int lock[2] = {-1, -1};
    if (self.m_answer == FakeLogind::Answer::Lock) {
        if (::pipe2(lock, O_CLOEXEC) != 0) return -errno;
        // The read end stays with the record and the write end goes to the caller, so LockClosed
        // can watch for the last writer to go.
        call.lock = lock[0];
    }
    // Recorded before it is answered: the caller goes on as soon as it has the answer.
    {
        std::lock_guard guard(self.m_mutex);
        self.m_calls.push_back(std::move(call));
        self.m_called.notify_all();
    }
    switch (self.m_answer) {
        case FakeLogind::Answer::Lock: {
            // The reply carries a copy of the write end; the fake's own goes at once.
            const int r = sd_bus_reply_method_return(message, "h", lock[1]);
            ::close(lock[1]);
            return r;
        }
        case FakeLogind::Answer::Refuse:
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
                                    "Permission denied to block sleep and shutdown");
        case FakeLogind::Answer::Never:
            // Kept unanswered: the caller must give up by itself.
            self.m_unanswered.push_back(sd_bus_message_ref(message));
            // Claims the call as handled. Zero would let sd-bus look for another handler and,
            // finding none, answer with an error.
            return 1;
        // Not reached: with Absent the constructor returns before it connects or registers this
        // handler.
        case FakeLogind::Answer::Absent: break;
    }
    return 0;
}

SystemBusAddress::SystemBusAddress(const std::string& address) {
    // Copied before setenv replaces the value. A variable that was not set leaves m_before without
    // a value, which differs from an empty string.
    if (const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_before = before;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

SystemBusAddress::~SystemBusAddress() {
    if (m_before) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_before->c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

// Every early return but Absent's reports a failure and leaves m_ready false. The destructor copes
// with a half-built fake because members not yet set up keep their -1, null or empty defaults.
FakeLogind::FakeLogind(Answer answer, std::function<void()> onCall)
    : m_answer(answer), m_onCall(std::move(onCall)) {
    const std::string config = m_folder.File("bus.conf");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << BusConfig(m_folder.File("system_bus_socket"));

    // The daemon prints its address once it listens: reading it is waiting for it to be ready.
    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 matches --print-address=3 below. The pipe's own descriptors are close-on-exec,
    // so the daemon keeps just this copy.
    posix_spawn_file_actions_adddup2(&actions, address[1], 3);
    // What the daemon says goes to a file, shown only when it does not start: as root in a
    // container it warns on every start that it may not raise its limit of open files.
    const std::string log = m_folder.File("dbus-daemon.log");
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string configOption = "--config-file=" + config;
    char* const argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configOption.c_str()),
                          const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                          const_cast<char*>("--print-address=3"), nullptr};
    const int spawned = posix_spawnp(&m_daemon, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(address[1]);
    if (spawned != 0) {
        // Keeps the destructor from signalling a process that was never started.
        m_daemon = -1;
        ::close(address[0]);
        ADD_FAILURE() << "dbus-daemon cannot be started (" << std::strerror(spawned)
                      << "); scripts/bootstrap installs it";
        return;
    }
    // The parent's write end is closed by now, so a daemon that dies without printing ends this
    // loop instead of hanging it.
    char c = 0;
    while (::read(address[0], &c, 1) == 1 && c != '\n') m_address += c;
    ::close(address[0]);
    if (m_address.empty()) {
        std::ifstream said(log);
        ADD_FAILURE() << "dbus-daemon printed no address; it said:\n" << said.rdbuf();
        return;
    }
    m_named.emplace(m_address);
    if (m_answer == Answer::Absent) {
        m_ready = true;
        return;
    }

    // logind's manager object, as far as holding off sleep goes.
    static const sd_bus_vtable kManager[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &InhibitHandler::Run, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    // Each step runs only if those before it succeeded, so `r` keeps the first error. Address,
    // client mode and descriptor passing must be set before the start; the lock travels as a
    // descriptor.
    int r = sd_bus_new(&m_bus);
    if (r >= 0) r = sd_bus_set_address(m_bus, m_address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(m_bus, 1);
    if (r >= 0) r = sd_bus_negotiate_fds(m_bus, 1);
    if (r >= 0) r = sd_bus_start(m_bus);
    // The name is taken before the object is registered, but a call arriving in between just
    // waits, as nothing is dispatched until Serve runs.
    if (r >= 0) r = sd_bus_request_name(m_bus, "org.freedesktop.login1", 0);
    if (r >= 0)
        r = sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", kManager, this);
    if (r < 0) {
        ADD_FAILURE() << "the fake logind cannot serve on " << m_address << ": "
                      << std::strerror(-r);
        return;
    }
    // Made before the thread, which polls it from its first wait.
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Serve(); });
    m_ready = true;
}

FakeLogind::~FakeLogind() {
    if (m_thread.joinable()) {
        // An eventfd takes writes of eight bytes. Nobody reads the counter back, so it stays
        // readable and the stop cannot be missed.
        const uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    for (sd_bus_message* call : m_unanswered) sd_bus_message_unref(call);
    if (m_bus != nullptr) sd_bus_flush_close_unref(m_bus);
    if (m_stop >= 0) ::close(m_stop);
    // The daemon goes after the fake has left the bus, and waitpid reaps it so that no zombie
    // remains.
    if (m_daemon > 0) {
        ::kill(m_daemon, SIGTERM);
        ::waitpid(m_daemon, nullptr, 0);
    }
    for (const Call& call : m_calls)
        if (call.lock >= 0) ::close(call.lock);
}

void FakeLogind::Serve() {
    for (;;) {
        const int r = sd_bus_process(m_bus, nullptr);
        if (r < 0) return;
        // More may be queued inside sd-bus, where poll cannot see it, so the loop waits only once
        // there is nothing left to process.
        if (r > 0) continue;
        pollfd fds[2] = {{sd_bus_get_fd(m_bus), static_cast<short>(sd_bus_get_events(m_bus)), 0},
                         {m_stop, POLLIN, 0}};
        int timeoutMs = -1;
        uint64_t until = 0;
        // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds, with UINT64_MAX for no
        // deadline, while poll wants milliseconds from now.
        if (sd_bus_get_timeout(m_bus, &until) >= 0 && until != UINT64_MAX) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                                   static_cast<uint64_t>(now.tv_nsec) / 1000u;
            // Rounded up so that poll does not wake early and spin: 1500 microseconds left give
            // (1500 + 999) / 1000 = 2 ms. A deadline already past gives 0.
            timeoutMs = until > nowUs ? static_cast<int>((until - nowUs + 999) / 1000) : 0;
        }
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}

// The copies carry the same descriptor numbers, which the fake still owns and closes; callers must
// not close them.
std::vector<FakeLogind::Call> FakeLogind::Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool FakeLogind::WaitForCalls(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // Calls recorded before the wait began count too, and more than `count` also satisfies it.
    if (m_called.wait_for(lock, kPatience, [&] { return m_calls.size() >= count; })) return true;
    ADD_FAILURE() << m_calls.size() << " calls came of " << count;
    return false;
}

bool FakeLogind::LockClosed(std::size_t index, std::chrono::milliseconds wait) {
    int fd = -1;
    {
        // Held only to fetch the descriptor, so the fake can go on recording calls during the poll
        // below.
        std::lock_guard lock(m_mutex);
        if (index < m_calls.size()) fd = m_calls[index].lock;
    }
    if (fd < 0) {
        ADD_FAILURE() << "no lock was handed out with call " << index;
        return false;
    }
    // Nothing is ever written into the pipe, so it becomes readable only at its end.
    pollfd pfd{fd, POLLIN, 0};
    // With a wait of 0 this only looks at the present state; a timeout and a poll error both count
    // as not closed.
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte = 0;
    // Zero bytes is the end of file. Reading it uses nothing up, so the same lock can be asked
    // about again.
    return ::read(fd, &byte, 1) == 0;
}

}  // namespace irtouch::test
