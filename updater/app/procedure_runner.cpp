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
    bool finished = false;  // guarded by m_mutex
    m_handOver.Post([this, &work, &finished] {
        ++m_callDepth;
        work();
        --m_callDepth;
        std::lock_guard lock(m_mutex);
        finished = true;
        m_callFinished.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_callFinished.wait(lock, [&] { return finished; });
}

void ProcedureRunner::Post(std::function<void()> work) {
    if (OnWindowThread()) {
        work();
        return;
    }
    m_handOver.Post(std::move(work));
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
    // The object is looked at before the event: the hand-overs that the worker posts pass this
    // filter before the queued call orders them for a race detector, so their events are not
    // read here.
    if (!m_running || !watched->isWidgetType() || !IsUserAction(event->type())) return false;
    if (static_cast<QWidget*>(watched)->window() != m_window) return false;
    // Dropped, not deferred: a click made while the bar ran would otherwise act when it ends.
    // A close that is not taken must be refused, or the window would go all the same.
    if (event->type() == QEvent::Close) event->ignore();
    return true;
}

}  // namespace irtouch
