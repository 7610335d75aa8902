#pragma once
// What the updater's window tests share: message boxes that record instead of waiting for a
// user, a device list that counts how often the census walked it, firmware files in a temporary
// folder, and waiting on the window's events with a generous limit.

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device_lister.h"
#include "updater/app/message_boxes.h"
#include "updater/firmware/firmware_writer.h"
#include "tests/support/temp_folder.h"

namespace irtouch::testing {

struct RecordedBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
    bool onWindowThread;
};

class RecordingBoxes final : public UpdaterMessageBoxes {
public:
    void Show(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
        shown.push_back({text.toStdString(), caption.toStdString(), icon,
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
        // As a modal box's own loop would run things while it is open.
        if (whileOpen) whileOpen(shown.back());
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& b : shown) texts.push_back(b.text);
        return texts;
    }

    std::vector<RecordedBox> shown;
    std::function<void(const RecordedBox&)> whileOpen;
};

// Counts the census's walks; answers with `inner`, or with `entries` when there is no inner.
class CountingLister final : public DeviceLister {
public:
    explicit CountingLister(DeviceLister* inner = nullptr) : m_inner(inner) {}
    bool ListDevices(std::vector<DeviceEntry>& out) override {
        ++walks;
        if (fail) {
            out.clear();
            return false;
        }
        if (m_inner != nullptr) return m_inner->ListDevices(out);
        out = entries;
        return true;
    }
    int walks = 0;
    bool fail = false;  // the list cannot be obtained
    std::vector<DeviceEntry> entries;

private:
    DeviceLister* m_inner;
};

// Files in a temporary folder of the test's own, removed with the object.
class TempFiles {
public:
    std::string Path(const std::string& name) { return m_folder.File(name); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = Path(name);
        std::string error;
        EXPECT_TRUE(WriteFileBytes(path, bytes, error)) << error;
        return path;
    }

private:
    irtouch::test::TempFolder m_folder;
};

// Processes the window's events until `condition` holds; false when it did not within `limit`.
// The limit only keeps a broken test from hanging: it is never what a test waits for.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

// Runs `inspect` on the next modal window that opens while `action` runs, then closes that
// window. Returns whether one opened.
template <typename Modal>
bool WithModal(const std::function<void()>& action, const std::function<void(Modal&)>& inspect) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = dynamic_cast<Modal*>(QApplication::activeModalWidget());
        if (modal == nullptr) return;
        poll.stop();
        opened = true;
        inspect(*modal);
        modal->close();
    });
    poll.start();
    action();
    poll.stop();
    return opened;
}

}  // namespace irtouch::testing
