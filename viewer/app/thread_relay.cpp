/*
 * Queues a heap-allocated event to the relay itself; Qt then owns and deletes it.
 */
#include "viewer/app/thread_relay.h"

#include <QCoreApplication>

namespace irtouch {

void ThreadRelay::Post(QEvent::Type type) {
    QEvent* event = new QEvent(type);
    { std::lock_guard lock(m_order); }
    QCoreApplication::postEvent(this, event);
}

}  // namespace irtouch
