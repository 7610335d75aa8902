#include "viewer/app/device_info_event.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "viewer/app/thread_relay.h"

namespace irtouch {
namespace {

TEST(DeviceInfoEvent, PostedFromAWorkerRunsOnTheRelaysThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int received = 0;
    Qt::HANDLE ranOn = nullptr;
    ThreadRelay relay(
        [&] {
            ++received;
            ranOn = QThread::currentThreadId();
        },
        nullptr);
    const auto notify = MakeDeviceInfoPoster(&relay);

    std::thread worker([&] {
        notify();
        notify();
    });
    worker.join();
    EXPECT_EQ(received, 0) << "posting does not deliver on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 2);
    EXPECT_EQ(ranOn, QThread::currentThreadId());
    EXPECT_EQ(int(kDeviceInfoEvent), 1100);
}

}  // namespace
}  // namespace irtouch
