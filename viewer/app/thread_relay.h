#pragma once
// Runs a function on the thread a relay lives on whenever another thread posts to it. The
// posted event carries nothing and is never looked at: the function is fixed when the relay is
// made, on its own thread. Qt's queue of posted events orders the hand-over inside Qt, where a
// race detector cannot look; a mutex taken by the poster after it allocated the event and by the
// relay before Qt deletes it makes the same order visible to the detector.

#include <QEvent>
#include <QObject>
#include <functional>
#include <mutex>

namespace irtouch {

class ThreadRelay final : public QObject {
public:
    ThreadRelay(std::function<void()> run, QObject* parent)
        : QObject(parent), m_run(std::move(run)) {}

    // Any thread.
    void Post(QEvent::Type type = QEvent::User);

protected:
    void customEvent(QEvent*) override {
        { std::lock_guard lock(m_order); }
        m_run();
    }

private:
    const std::function<void()> m_run;
    std::mutex m_order;
};

}  // namespace irtouch
