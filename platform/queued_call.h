#pragma once
// QueuedCall: runs functions that any thread posts on the one thread the helper lives on, from
// that thread's Qt event loop, one at a time and in the order they were posted. It is how a
// worker or a bus thread hands something to a window's thread without ever touching a widget.
//
// Every post queues its function and posts one event that carries nothing: the event only wakes
// the helper's thread, which then runs the oldest queued function. One function per event means
// that a function which runs a nested event loop sees the next one only through that loop, as it
// would any other event.
//
// Qt's queue of posted events orders the hand-over inside Qt, where a race detector cannot look.
// The event is therefore allocated before the helper's mutex is taken by the poster, and the
// helper's thread takes the same mutex before Qt deletes the event; the function itself passes
// under that mutex. The detector thus sees the whole hand-over ordered.

#include <QEvent>
#include <functional>

namespace irtouch {

class QueuedCall {
public:
    // Lives on the calling thread, which must run a Qt event loop for the functions to run.
    QueuedCall();
    // The helper's thread, also from inside one of its own functions: closes it, and the
    // function that is running finishes undisturbed.
    ~QueuedCall();
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;

    // Any thread, as long as the helper exists. Queues `work` behind everything posted before
    // it; once the helper is closed, `work` is dropped. `type` is the type of the wake-up event
    // (QEvent::User or above), so that an event filter or a debugger can tell what was posted.
    void Post(std::function<void()> work, QEvent::Type type = QEvent::User);

    // The helper's thread, also from inside one of its own functions. Drops every queued
    // function and every later post; the wake-ups still on their way find nothing to run.
    void Close();

private:
    class Receiver;
    Receiver* const m_receiver;
};

}  // namespace irtouch
