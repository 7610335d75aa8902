#include "platform/sleep_hold.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// logind's inhibitor lock: Inhibit(what, who, why, mode) on its manager object hands out a file
// descriptor, and the lock lasts until the last copy of it is closed, so it also goes when the
// program ends in any way. "block" holds sleep and shutdown off rather than merely delaying them.
//
// The call is made on a connection of the hold's own, so that the holds of several threads share
// nothing, and its answer is waited for in a loop of our own against one deadline: sd-bus bounds
// a method call by its time-out only once the connection is up, and a bus that accepts the
// connection but never finishes the handshake would otherwise keep the write waiting.

namespace irtouch {

struct SleepHold::Token {
    int fd = -1;
};

void SleepHold::TokenRelease::operator()(Token* token) const {
    ::close(token->fd);
    delete token;
}

namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kWhat = "sleep:shutdown";
constexpr const char* kMode = "block";

// The errors of a logind that is not there to answer, as against one that answered no.
constexpr std::array<std::string_view, 6> kUnreachable = {
    SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
    SD_BUS_ERROR_TIMEOUT,         SD_BUS_ERROR_DISCONNECTED,      SD_BUS_ERROR_NO_SERVER,
};

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// The address sd-bus connects to for the system bus, to say where no bus was found.
std::string SystemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return address;
    return "unix:path=/run/dbus/system_bus_socket";
}

std::string ErrorText(int negativeErrno) { return std::strerror(-negativeErrno); }

std::string Seconds(std::chrono::milliseconds timeout) {
    if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + " s";
    return std::to_string(timeout.count()) + " ms";
}

// logind's answer, as the reply handler leaves it.
struct Answer {
    bool came = false;
    int fd = -1;  // our own copy of the lock's descriptor; the reply's goes with the reply
    std::string errorName;
    std::string failure;  // set, as a clause, when the answer gives no lock
};

int OnAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    Answer& answer = *static_cast<Answer*>(userdata);
    answer.came = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        answer.errorName = error->name != nullptr ? error->name : "";
        answer.failure = error->message != nullptr && *error->message != '\0' ? error->message
                                                                              : answer.errorName;
        return 0;
    }
    int fd = -1;
    if (const int r = sd_bus_message_read(reply, "h", &fd); r < 0) {
        answer.failure = "its answer holds no lock (" + ErrorText(r) + ")";
        return 0;
    }
    answer.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (answer.fd < 0) answer.failure = "the lock cannot be kept (" + ErrorText(-errno) + ")";
    return 0;
}

}  // namespace

const char* SleepHold::HeldOffText() { return "Sleep and shutdown are held off"; }

SleepHold SleepHold::Take(const std::string& who, const std::string& why,
                          std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    SleepHold hold;
    const auto unreachable = [&](const std::string& reason) {
        hold.m_failure = "logind is not reachable: " + reason;
        return std::move(hold);
    };

    // Outlives the connection, whose reply handler may hold it until the connection goes.
    Answer answer;
    sd_bus* opened = nullptr;
    if (const int r = sd_bus_open_system(&opened); r < 0)
        return unreachable("no system bus at " + SystemBusAddress() + " (" + ErrorText(r) + ")");
    const Bus bus(opened);

    sd_bus_message* made = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &made, kLogindService, kLogindPath,
                                           kLogindManager, "Inhibit");
    const Message call(made);
    if (r >= 0)
        r = sd_bus_message_append(call.get(), "ssss", kWhat, who.c_str(), why.c_str(), kMode);
    const auto usec = [](Clock::duration d) {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    if (r >= 0)
        r = sd_bus_call_async(bus.get(), nullptr, call.get(), OnAnswer, &answer, usec(timeout));
    if (r < 0) {
        hold.m_failure = "logind cannot be asked (" + ErrorText(r) + ")";
        return hold;
    }

    while (!answer.came) {
        r = sd_bus_process(bus.get(), nullptr);
        if (r < 0)
            return unreachable("the system bus at " + SystemBusAddress() + " failed (" +
                               ErrorText(r) + ")");
        if (answer.came) break;
        if (r > 0) continue;  // more may be ready at once
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return unreachable("no answer within " + Seconds(timeout));
        r = sd_bus_wait(bus.get(), usec(left));
        if (r < 0 && r != -EINTR)
            return unreachable("the system bus at " + SystemBusAddress() + " failed (" +
                               ErrorText(r) + ")");
    }

    if (answer.fd >= 0) {
        hold.m_token.reset(new Token{answer.fd});
        return hold;
    }
    // sd-bus answers for logind when the call's own time-out passes first.
    if (answer.errorName == SD_BUS_ERROR_NO_REPLY)
        return unreachable("no answer within " + Seconds(timeout));
    for (std::string_view name : kUnreachable)
        if (answer.errorName == name) return unreachable(answer.failure);
    hold.m_failure = "logind refused to hold off sleep and shutdown: " + answer.failure;
    return hold;
}

}  // namespace irtouch
