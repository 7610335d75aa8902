// Holding off sleep and shutdown through logind, against a fake logind on a system bus of the
// test's own, and where no logind answers.

#include "platform/sleep_hold.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "tests/support/fake_logind.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // only bounds a lock that is never let go

TEST(SleepHold, LogindBlocksSleepAndShutdownUntilTheHoldGoes) {
    test::FakeLogind logind;
    ASSERT_TRUE(logind.Ready());
    SleepHold hold = SleepHold::Take("kestrune", "Writing firmware into port 1-2.");
    ASSERT_TRUE(hold.Held()) << hold.Failure();
    EXPECT_EQ(hold.Failure(), "");
    ASSERT_TRUE(logind.WaitForCalls(1));
    const test::FakeLogind::Call call = logind.Calls().at(0);
    EXPECT_EQ(call.what, "sleep:shutdown");
    EXPECT_EQ(call.who, "kestrune");
    EXPECT_EQ(call.why, "Writing firmware into port 1-2.");
    EXPECT_EQ(call.mode, "block");

    // The lock goes with the hold it was moved into, not with the one it left.
    std::optional<SleepHold> moved(std::move(hold));
    hold = SleepHold();
    EXPECT_FALSE(logind.LockClosed(0)) << "the lock went with the hold it was moved out of";
    moved.reset();
    EXPECT_TRUE(logind.LockClosed(0, kPatience)) << "the lock outlived its hold";
    EXPECT_EQ(logind.Calls().size(), 1u);
}

// A socket that takes connections into its backlog and never speaks: a bus that hangs before
// its handshake.
class SilentBus {
public:
    SilentBus() {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_folder.File("silent_socket");
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0)
            ADD_FAILURE() << "the silent socket: " << std::strerror(errno);
        m_named.emplace("unix:path=" + path);
    }
    ~SilentBus() { ::close(m_fd); }

private:
    test::TempFolder m_folder;
    int m_fd = -1;
    std::optional<test::SystemBusAddress> m_named;
};

// Whatever keeps logind from giving a lock, the hold holds nothing, says why, and comes back
// within its time-out, so the write it was asked for can run on.
TEST(SleepHold, WithoutALockTheHoldSaysWhyAndReturns) {
    enum class Bus { None, Silent, WithoutLogind, Refusing, Unanswering };
    struct Case {
        const char* what;
        Bus bus;
        std::string failure;  // the whole clause, or its start where the bus words the rest
        bool whole;
    };
    const Case cases[] = {
        {"no system bus", Bus::None, "logind is not reachable: no system bus at ", false},
        {"a bus that never finishes its handshake", Bus::Silent,
         "logind is not reachable: no answer within 300 ms", true},
        {"a bus without logind", Bus::WithoutLogind,
         "logind is not reachable: The name org.freedesktop.login1 ", false},
        {"a logind that refuses", Bus::Refusing,
         "logind refused to hold off sleep and shutdown: Permission denied to block sleep and "
         "shutdown",
         true},
        {"a logind that never answers", Bus::Unanswering,
         "logind is not reachable: no answer within 300 ms", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::NoSystemBus> none;
        std::optional<SilentBus> silent;
        std::optional<test::FakeLogind> logind;
        std::string failure = c.failure;
        bool whole = c.whole;
        switch (c.bus) {
            case Bus::None:
                none.emplace();
                failure += none->Address() + " (No such file or directory)";
                whole = true;
                break;
            case Bus::Silent: silent.emplace(); break;
            case Bus::WithoutLogind: logind.emplace(test::FakeLogind::Answer::Absent); break;
            case Bus::Refusing: logind.emplace(test::FakeLogind::Answer::Refuse); break;
            case Bus::Unanswering: logind.emplace(test::FakeLogind::Answer::Never); break;
        }
        if (logind) {
            ASSERT_TRUE(logind->Ready());
        }
        const SleepHold hold = SleepHold::Take("kestrune", "Testing.", 300ms);
        EXPECT_FALSE(hold.Held());
        if (whole) {
            EXPECT_EQ(hold.Failure(), failure);
        } else {
            EXPECT_EQ(hold.Failure().substr(0, failure.size()), failure) << hold.Failure();
        }
    }
}

}  // namespace
}  // namespace irtouch
