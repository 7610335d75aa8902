#pragma once
// Runs the updater's procedures (Connect, Download, Erase, Default) off the window's thread while
// keeping the order they were written for: one thing at a time, as if the window's thread ran
// them itself.
//
// A procedure runs on a worker thread. The window's thread meanwhile waits for it in a local
// event loop that paints, answers the desktop, and carries out what the worker hands over, but
// lets no user input and no close reach the window. The worker hands over two kinds of work:
// Post, for what only shows (the progress bar, the enabling of controls), which runs later in
// order; and Call, for what the procedure must wait for (its message boxes), which runs in the
// same order and blocks the worker until it has returned. So only the window's thread ever
// touches a widget, and while a Call runs the worker is parked and the window's thread may use
// everything the procedure uses: the status ticks that run inside its message boxes do exactly
// that.
//
// Status ticks: a tick that falls due while a procedure runs is held, unless the procedure is
// waiting in a Call; after the procedure the caller takes at most one held tick.

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/queued_call.h"

class QEventLoop;
class QWidget;

namespace irtouch {

class ProcedureRunner final : public QObject {
public:
    // `window`: the top-level window that no input may reach while a procedure runs. Lives on
    // the window's thread.
    explicit ProcedureRunner(QWidget* window);
    ~ProcedureRunner() override;

    // Window's thread. Runs `procedure` on a worker and returns when it has ended and all it
    // handed over has run. Refused (false, nothing run) while another procedure runs.
    bool Run(const std::function<void()>& procedure);
    bool Running() const { return m_running; }
    // Whether the window's thread is running a Call for the worker.
    bool InCall() const { return m_callDepth > 0; }

    // Any thread. On the window's thread `work` runs at once; from another thread it is handed
    // over, runs after everything handed over before it, and Call returns when it has returned.
    void Call(const std::function<void()>& work);
    void Post(std::function<void()> work);

    // Window's thread. Whether a status tick may act now: no procedure runs, or it waits in a
    // Call. A tick refused here is held.
    bool AdmitTick();
    // After Run: whether a tick was held meanwhile; clears it, so that several held ticks are
    // taken once.
    bool TakeHeldTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnWindowThread() const;

    QWidget* const m_window;
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    int m_callDepth = 0;
    bool m_tickHeld = false;

    // A Call's worker waits on this until the window's thread has run its work.
    std::mutex m_mutex;
    std::condition_variable m_callFinished;
    // Where the worker hands its Posts and Calls over to the window's thread, in order.
    QueuedCall m_handOver;
};

// Whether `type` is the user acting on a window (a click, a key, a wheel turn, a drop, a context
// menu, a close): what must not reach the updater's window while a procedure runs.
bool IsUserAction(int type);

}  // namespace irtouch
