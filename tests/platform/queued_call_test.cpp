/*
 * Checks that functions posted to a QueuedCall from several threads run later, in order, on the
 * thread that owns it, and that closing or destroying it drops those still waiting. No real event
 * loop runs: a test posts, joins its posting threads and then calls RunEventLoop, so delivery
 * happens at a known point and the results need no lock.
 */
#include "platform/queued_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace irtouch {
namespace {

// GoogleTest builds a new fixture for each test, so each has its own application, which outlives
// the helpers made in the test body.
class QueuedCallTest : public ::testing::Test {
protected:
    // Delivers every event posted so far, the way the running event loop would, and lets go of
    // what was handed to deleteLater.
    static void RunEventLoop() {
        // Without a running loop, this call leaves deferred deletions waiting; the next one asks
        // for them by type.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // QCoreApplication keeps referring to argc and argv, so these members must stay declared
    // before m_app: they are then built first and destroyed last.
    int m_argc = 1;
    char m_name[5] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    const Qt::HANDLE m_thread = QThread::currentThreadId();
};

TEST_F(QueuedCallTest, RunsEveryPostOnItsOwnThreadInOrderFromTheEventLoop) {
    QueuedCall calls;
    std::vector<std::string> ran;
    std::vector<Qt::HANDLE> threads;
    const auto post = [&](std::string name) {
        calls.Post([&, name] {
            ran.push_back(name);
            threads.push_back(QThread::currentThreadId());
        });
    };
    post("own 1");
    // Joining before the next post fixes the expected order across the two threads.
    std::thread([&] {
        post("other 1");
        post("other 2");
    }).join();
    post("own 2");
    EXPECT_TRUE(ran.empty()) << "nothing runs before the event loop, not even a post of its own";

    RunEventLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"own 1", "other 1", "other 2", "own 2"}));
    for (Qt::HANDLE thread : threads) EXPECT_EQ(thread, m_thread);
}

TEST_F(QueuedCallTest, KeepsEachPostersOrderWhileSeveralPostAtOnce) {
    constexpr int kPosters = 4;
    constexpr int kPosts = 500;
    QueuedCall calls;
    // Sized before any thread starts. The posted functions alone fill the lists, and they all run
    // on the test's thread.
    std::vector<std::vector<int>> ran(kPosters);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPosts; ++i) calls.Post([&, p, i] { ran[p].push_back(i); });
        });
    }
    for (std::thread& poster : posters) poster.join();
    RunEventLoop();

    // Each list must read 0 to 499, which catches lost, doubled and swapped posts; the order
    // between posters is left open.
    std::vector<int> expected(kPosts);
    for (int i = 0; i < kPosts; ++i) expected[i] = i;
    for (int p = 0; p < kPosters; ++p) EXPECT_EQ(ran[p], expected) << "poster " << p;
}

TEST_F(QueuedCallTest, AFunctionThatRunsAnEventLoopSeesTheNextPostOnlyThroughIt) {
    QueuedCall calls;
    std::vector<std::string> ran;
    calls.Post([&] {
        ran.push_back("first begins");
        // The nested delivery runs the second function in the middle of the first, so the helper
        // must be able to take from its queue while a function is running.
        QCoreApplication::sendPostedEvents();
        ran.push_back("first ends");
    });
    calls.Post([&] { ran.push_back("second"); });
    RunEventLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"first begins", "second", "first ends"}));
}

// Closing drops what is queued, with everything the dropped functions hold, and refuses what
// comes later; the wake-ups already posted find nothing. Destroying the helper closes it, and
// the wake-ups still on their way are then never delivered.
TEST_F(QueuedCallTest, ClosingWhilePostsAreQueuedDropsThemAndLaterOnes) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto calls = std::make_unique<QueuedCall>();
        // Counts the queued functions still alive: each holds a copy, so three posts and this
        // pointer make 4, and 1 means that all are gone.
        auto held = std::make_shared<int>(0);
        int ran = 0;
        std::thread([&] {
            for (int i = 0; i < 3; ++i) calls->Post([&ran, held] { ++ran; });
        }).join();
        EXPECT_EQ(held.use_count(), 4);

        if (destroy) {
            calls.reset();
        } else {
            calls->Close();
            // A post after closing must also let go of its function, or the count below would be
            // 2.
            std::thread([&] { calls->Post([&ran, held] { ++ran; }); }).join();
        }
        EXPECT_EQ(held.use_count(), 1) << "the dropped functions are destroyed at once";
        RunEventLoop();
        EXPECT_EQ(ran, 0);
    }
}

TEST_F(QueuedCallTest, AFunctionMayCloseOrDestroyItsHelper) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto calls = std::make_unique<QueuedCall>();
        std::vector<std::string> ran;
        calls->Post([&] {
            ran.push_back("first");
            if (destroy) {
                // Destroys the helper from inside a function it is running. The function still
                // uses its captures afterwards, so it must not be stored in what is destroyed
                // here.
                calls.reset();
            } else {
                calls->Close();
            }
            // The function goes on after its helper has gone.
            ran.push_back("first after closing");
        });
        // Still queued when the first function closes or destroys the helper, so it must never
        // run.
        calls->Post([&] { ran.push_back("second"); });
        RunEventLoop();
        EXPECT_EQ(ran, (std::vector<std::string>{"first", "first after closing"}));
        EXPECT_EQ(calls == nullptr, destroy);
    }
}

}  // namespace
}  // namespace irtouch
