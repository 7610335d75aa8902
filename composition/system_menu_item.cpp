/*
 * Puts one command into a window's system menu when the window is first shown, and runs a callback
 * when it is chosen. An event filter on the window waits for that showing; once the item is in the
 * menu, a native filter on the application picks out its command. If appending failed, a context
 * menu can offer the same command instead.
 */
#include "composition/system_menu_item.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

#include "platform/system_menu.h"

namespace irtouch {

SystemMenuItem::SystemMenuItem(QWidget& window, unsigned int command, QString text,
                               std::function<void()> chosen)
    : m_window(window), m_command(command), m_text(std::move(text)), m_chosen(std::move(chosen)) {
    m_window.installEventFilter(this);
}

SystemMenuItem::~SystemMenuItem() {
    if (m_appended) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool SystemMenuItem::ShowAsContextMenu(const QContextMenuEvent& event) {
    if (m_appended) return false;
    QMenu menu(&m_window);
    menu.addAction(m_text, &m_window, m_chosen);
    menu.exec(event.globalPos());
    return true;
}

bool SystemMenuItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Show && !m_asked) {
        // Set before the attempt, so a failed one is not repeated at later shows.
        m_asked = true;
        m_appended = AppendSystemMenuItem(static_cast<std::uintptr_t>(m_window.winId()), m_command,
                                          m_text.toStdString());
        if (m_appended) QCoreApplication::instance()->installNativeEventFilter(this);
    }
    return false;
}

bool SystemMenuItem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "windows_generic_MSG" ||
        !IsSystemMenuCommand(message, static_cast<std::uintptr_t>(m_window.winId()), m_command)) {
        return false;
    }
    m_chosen();
    return true;
}

}  // namespace irtouch
