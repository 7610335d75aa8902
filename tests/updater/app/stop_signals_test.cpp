// The command line's signal dispositions, in a child process of their own so that this test
// program keeps its own: a dropped terminal and a closed pipe do not end the process, and the
// first of SIGINT and SIGTERM is what the command is told.

#include "composition/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace irtouch {
namespace {

// Exits 0 when every disposition holds, another status naming the first that does not.
[[noreturn]] void CheckDispositions(int first, int second) {
    InstallStopSignals();
    if (ReceivedStopSignal() != 0) std::_Exit(10);
    raise(SIGHUP);
    raise(SIGPIPE);
    int fds[2];
    if (::pipe(fds) != 0) std::_Exit(11);
    ::close(fds[0]);
    // A write to a pipe without a reader fails with EPIPE instead of ending the process.
    if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) std::_Exit(12);
    if (ReceivedStopSignal() != 0) std::_Exit(13);
    raise(first);
    raise(second);
    std::_Exit(ReceivedStopSignal() == first ? 0 : 14);
}

TEST(StopSignals, HangUpAndBrokenPipeAreIgnoredAndTheFirstStopSignalIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckDispositions(SIGINT, SIGTERM), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(CheckDispositions(SIGTERM, SIGINT), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace irtouch
