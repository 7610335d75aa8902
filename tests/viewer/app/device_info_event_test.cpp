/*
 * A notification posted twice from a worker must reach the thread of its QueuedCall twice, each
 * time as an event of type 1100. The callback records how often and where it ran, while a filter
 * on the application records the event types.
 */
#include "viewer/app/device_info_event.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <thread>
#include <vector>

#include "platform/queued_call.h"

namespace irtouch {
namespace {

// Notes the type of every event that Qt delivers.
class EventTypes final : public QObject {
public:
    std::vector<int> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User) seen.push_back(event->type());
        // False lets the event go on to its receiver; true would swallow it, and received would
        // stay 0.
        return false;
    }
};

TEST(DeviceInfoEvent, PostedFromAWorkerRunsOnTheThreadOfItsQueuedCallAsItsOwnEvent) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EventTypes types;
    app.installEventFilter(&types);
    QueuedCall calls;
    int received = 0;
    Qt::HANDLE ranOn = nullptr;
    const auto notify = MakeDeviceInfoPoster(calls, [&] {
        ++received;
        ranOn = QThread::currentThreadId();
    });

    std::thread worker([&] {
        notify();
        notify();
    });
    // After the join both posts are complete, yet this thread has not processed events.
    worker.join();
    EXPECT_EQ(received, 0) << "posting does not deliver on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 2);
    EXPECT_EQ(ranOn, QThread::currentThreadId());
    EXPECT_EQ(int(kDeviceInfoEvent), 1100);
    EXPECT_EQ(types.seen, (std::vector<int>{1100, 1100}));
}

}  // namespace
}  // namespace irtouch
