#include "platform/queued_call.h"

#include <QCoreApplication>
#include <QObject>
#include <deque>
#include <mutex>
#include <utility>

namespace irtouch {

// The QObject on the helper's thread that the wake-ups are posted to. It outlives the helper
// while one of its functions runs, so that a function which destroys the helper returns into a
// living object.
class QueuedCall::Receiver final : public QObject {
public:
    void Post(std::function<void()> work, QEvent::Type type) {
        QEvent* wake = new QEvent(type);
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            delete wake;
            return;
        }
        m_pending.push_back(std::move(work));
        // Posted under the mutex, so that a Close on the helper's thread either sees this
        // function queued and drops it, or comes before it and this post is refused.
        QCoreApplication::postEvent(this, wake);
    }

    void Close() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            dropped.swap(m_pending);
        }
        // The dropped functions are destroyed here, outside the mutex, so that one whose
        // captures post again on destruction does not wait for itself.
    }

    // Ends the receiver once its helper is gone: at once, unless one of its functions is still
    // running, which returns into it; then when control is back in the event loop.
    void Retire() {
        if (m_running > 0) {
            deleteLater();
        } else {
            delete this;
        }
    }

protected:
    void customEvent(QEvent*) override {
        std::function<void()> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        ++m_running;
        next();
        --m_running;
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_pending;  // guarded by m_mutex
    bool m_closed = false;                        // guarded by m_mutex
    int m_running = 0;                            // only on the receiver's thread
};

QueuedCall::QueuedCall() : m_receiver(new Receiver) {}

QueuedCall::~QueuedCall() {
    m_receiver->Close();
    m_receiver->Retire();
}

void QueuedCall::Post(std::function<void()> work, QEvent::Type type) {
    m_receiver->Post(std::move(work), type);
}

void QueuedCall::Close() { m_receiver->Close(); }

}  // namespace irtouch
