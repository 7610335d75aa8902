#include "updater/app/procedure_runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <thread>

namespace irtouch {

bool IsUserAction(int type) {
    switch (static_cast<QEvent::Type>(type)) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

ProcedureRunner::ProcedureRunner(QWidget* window) : QObject(nullptr), m_window(window) {}

ProcedureRunner::~ProcedureRunner() = default;

bool ProcedureRunner::OnWindowThread() const { return QThread::currentThread() == thread(); }

bool ProcedureRunner::Run(const std::function<void()>& procedure) {
    if (m_running) return false;
    m_running = true;
    m_tickHeld = false;
    QCoreApplication::instance()->installEventFilter(this);

    QEventLoop loop;
    m_loop = &loop;
    bool ended = false;
    std::thread worker([this, &procedure, &ended] {
        procedure();
        // Handed over like everything else, so the loop ends only after the rest has run.
        Post([this, &ended] {
            ended = true;
            m_loop->quit();
        });
    });
    // A quit that reached the loop while a nested loop ran is not lost: `ended` says so.
    while (!ended) loop.exec();
    worker.join();

    m_loop = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
    m_running = false;
    return true;
}

void ProcedureRunner::Call(const std::function<void()>& work) {
    if (OnWindowThread()) {
        work();
        return;
    }
    bool finished = false;
    Enqueue({{}, &work, &finished});
    std::unique_lock lock(m_mutex);
    m_callFinished.wait(lock, [&] { return finished; });
}

void ProcedureRunner::Post(std::function<void()> work) {
    if (OnWindowThread()) {
        work();
        return;
    }
    Enqueue({std::move(work), nullptr, nullptr});
}

void ProcedureRunner::Enqueue(Task task) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    // One wake-up at a time: the window's thread takes everything queued when it wakes. The
    // event is posted under the lock that the receiver takes first, so that the hand-over of
    // the event is ordered where a race detector can see it.
    if (!m_wakePosted) {
        m_wakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
}

void ProcedureRunner::customEvent(QEvent*) {
    {
        std::lock_guard lock(m_mutex);
        m_wakePosted = false;
    }
    Drain();
}

void ProcedureRunner::Drain() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (task.call == nullptr) {
            task.post();
            continue;
        }
        ++m_callDepth;
        (*task.call)();
        --m_callDepth;
        std::lock_guard lock(m_mutex);
        *task.finished = true;
        m_callFinished.notify_all();
    }
}

bool ProcedureRunner::AdmitTick() {
    if (!m_running || m_callDepth > 0) return true;
    m_tickHeld = true;
    return false;
}

bool ProcedureRunner::TakeHeldTick() {
    const bool held = m_tickHeld;
    m_tickHeld = false;
    return held;
}

bool ProcedureRunner::eventFilter(QObject* watched, QEvent* event) {
    if (!m_running || !IsUserAction(event->type()) || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != m_window) return false;
    // Dropped, not deferred: a click made while the bar ran would otherwise act when it ends.
    // A close that is not taken must be refused, or the window would go all the same.
    if (event->type() == QEvent::Close) event->ignore();
    return true;
}

}  // namespace irtouch
