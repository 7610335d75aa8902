#pragma once
// For tests of the device watchers: a Qt application whose event loop the test runs by hand on
// the main thread, and a log of what a watcher's handler was told and on which thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_watcher.h"

namespace irtouch::testing {

class EventLoopTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` holds or `timeout` has passed; returns done().
    // Each pass also deletes the objects a handler let go of with deleteLater, which a running
    // application's event loop deletes on its own.
    static bool ProcessEventsUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
    }

    // Runs the event loop for a while, for checking that something does not happen.
    static void ProcessEventsFor(std::chrono::milliseconds duration) {
        QTest::qWait(static_cast<int>(duration.count()));
    }

private:

    int m_argc = 1;
    char m_name[5] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
};

struct Notification {
    DeviceChange change = DeviceChange::Arrival;
    std::string path;

    bool operator==(const Notification&) const = default;
};

inline void PrintTo(const Notification& n, std::ostream* out) {
    *out << (n.change == DeviceChange::Arrival ? "Arrival " : "RemoveComplete ") << n.path;
}

class WatchLog {
public:
    // A handler that records into this log; the log must outlive the watcher.
    DeviceWatcher::Handler Handler() {
        return [this](DeviceChange change, const std::string& path) {
            notifications.push_back({change, path});
            threads.push_back(std::this_thread::get_id());
        };
    }

    bool AllOn(std::thread::id thread) const {
        for (const std::thread::id& t : threads)
            if (t != thread) return false;
        return true;
    }

    std::vector<Notification> notifications;
    std::vector<std::thread::id> threads;
};

}  // namespace irtouch::testing
