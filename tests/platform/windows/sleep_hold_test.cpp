// Holding off sleep on Windows: the thread that takes a hold says it needs the system for as
// long as any hold it took lives, and says so no more once the last of them has gone.

#include "platform/sleep_hold.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace irtouch {
namespace {

// The thread's state as the system keeps it, read without changing it: a call that asks for
// nothing hands back the state as it was.
EXECUTION_STATE ThreadState() { return SetThreadExecutionState(0); }

constexpr EXECUTION_STATE kNeeded = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

TEST(SleepHold, TheThreadNeedsTheSystemWhileAHoldOfItsLives) {
    SleepHold outer = SleepHold::Take("kestrune", "Testing.");
    ASSERT_TRUE(outer.Held()) << outer.Failure();
    EXPECT_EQ(ThreadState() & kNeeded, kNeeded);
    {
        const SleepHold inner = SleepHold::Take("kestrune", "Testing again.");
        ASSERT_TRUE(inner.Held()) << inner.Failure();
    }
    EXPECT_EQ(ThreadState() & kNeeded, kNeeded) << "a hold that went took the other's with it";
    outer.Release();
    EXPECT_EQ(ThreadState() & ES_SYSTEM_REQUIRED, 0u) << "the last hold left the state behind";
}

}  // namespace
}  // namespace irtouch
