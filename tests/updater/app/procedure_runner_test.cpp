// The procedure runner: the worker's hand-overs run on the window's thread in order, a Call
// keeps the worker waiting, no user input or close reaches the window meanwhile while another
// window (a message box) still takes it, and status ticks are held except inside a Call.

#include "updater/app/procedure_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>

namespace irtouch {
namespace {

bool OnWindowThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(ProcedureRunner, HandOversRunOnTheWindowThreadInOrderAndCallsWait) {
    QWidget window;
    ProcedureRunner runner(&window);
    std::vector<std::string> order;
    std::atomic<bool> workerPastCall{false};
    bool workerWaitedInCall = false;
    bool allOnWindowThread = true;
    bool workerOffWindowThread = false;

    const bool ran = runner.Run([&] {
        workerOffWindowThread = !OnWindowThread();
        runner.Post([&] {
            allOnWindowThread &= OnWindowThread();
            order.push_back("post 1");
        });
        runner.Call([&] {
            allOnWindowThread &= OnWindowThread();
            // The worker cannot have gone on: it waits for this to return.
            QCoreApplication::processEvents();
            workerWaitedInCall = !workerPastCall.load();
            order.push_back("call");
        });
        workerPastCall = true;
        runner.Post([&] { order.push_back("post 2"); });
    });

    EXPECT_TRUE(ran);
    EXPECT_TRUE(workerOffWindowThread);
    EXPECT_TRUE(allOnWindowThread);
    EXPECT_TRUE(workerWaitedInCall);
    // Everything handed over has run when Run returns.
    EXPECT_EQ(order, (std::vector<std::string>{"post 1", "call", "post 2"}));
    EXPECT_FALSE(runner.Running());

    // On the window's thread both run at once.
    bool now = false;
    runner.Call([&] { now = true; });
    EXPECT_TRUE(now);
}

TEST(ProcedureRunner, NoInputOrCloseReachesTheWindowWhileAProcedureRuns) {
    QWidget window;
    auto* button = new QPushButton("Cancel", &window);
    button->setGeometry(0, 0, 80, 30);
    window.show();
    QPushButton box("OK");  // a window of its own, as a message box is
    box.show();
    int windowClicks = 0, boxClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++windowClicks; });
    QObject::connect(&box, &QPushButton::clicked, [&] { ++boxClicks; });

    ProcedureRunner runner(&window);
    bool closed = true;
    bool secondRefused = false;
    runner.Run([&] {
        runner.Post([&] {
            QTest::mouseClick(button, Qt::LeftButton);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            closed = window.close();
            secondRefused = !runner.Run([] {});
        });
        runner.Call([&] { QTest::mouseClick(&box, Qt::LeftButton); });
    });

    EXPECT_EQ(windowClicks, 0);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(secondRefused);
    EXPECT_EQ(boxClicks, 1);
    // Dropped, not deferred: nothing arrives late, and the window takes input again.
    QCoreApplication::processEvents();
    EXPECT_EQ(windowClicks, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(windowClicks, 1);
}

TEST(ProcedureRunner, TicksAreHeldOutsideCallsAndTakenOnce) {
    QWidget window;
    ProcedureRunner runner(&window);
    EXPECT_TRUE(runner.AdmitTick());
    EXPECT_FALSE(runner.TakeHeldTick());

    std::vector<bool> admitted;
    runner.Run([&] {
        runner.Post([&] {
            admitted.push_back(runner.AdmitTick());
            admitted.push_back(runner.AdmitTick());
        });
        runner.Call([&] { admitted.push_back(runner.AdmitTick()); });
    });
    EXPECT_EQ(admitted, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(runner.TakeHeldTick());
    EXPECT_FALSE(runner.TakeHeldTick()) << "two held ticks are taken once";
    EXPECT_TRUE(runner.AdmitTick());

    // A run in which every tick fell inside a Call leaves none held.
    runner.Run([&] { runner.Call([&] { runner.AdmitTick(); }); });
    EXPECT_FALSE(runner.TakeHeldTick());
}

}  // namespace
}  // namespace irtouch
