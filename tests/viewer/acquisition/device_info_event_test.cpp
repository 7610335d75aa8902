/*
 * Checks that a poster called on a worker thread only queues events, and that the receiver handles
 * them on its own thread once that thread processes its queue.
 */
#include "viewer/acquisition/device_info_event.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <thread>

namespace irtouch {
namespace {

class Receiver : public QObject {
public:
    int received = 0;
    Qt::HANDLE thread = nullptr;
    bool event(QEvent* e) override {
        if (e->type() != kDeviceInfoEvent) return QObject::event(e);
        ++received;
        thread = QThread::currentThreadId();
        return true;
    }
};

TEST(DeviceInfoEvent, PostedFromAWorkerArrivesOnTheReceiversThread) {
    int argc = 1;
    char name[] = "test";
    // QCoreApplication keeps using argc and argv, so both must outlive app.
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Receiver receiver;
    const auto notify = MakeDeviceInfoPoster(&receiver);

    std::thread worker([&] {
        notify();
        notify();
    });
    worker.join();
    EXPECT_EQ(receiver.received, 0) << "posting does not deliver on the worker";
    // Both queued events run inside this call; two posts give two deliveries, not one merged
    // event.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.received, 2);
    EXPECT_EQ(receiver.thread, QThread::currentThreadId());
    EXPECT_EQ(int(kDeviceInfoEvent), 1100);
}

}  // namespace
}  // namespace irtouch
