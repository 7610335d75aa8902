#pragma once
// An item a dialog adds to its window's system menu (on Windows; the About item of both
// programs). Where the system has no such menu the item is the window's context menu instead.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <functional>

class QContextMenuEvent;
class QWidget;

namespace irtouch {

class SystemMenuItem final : public QObject, public QAbstractNativeEventFilter {
public:
    // `command` is the item's command id, a multiple of 16 (the system keeps the low bits).
    // The item is appended when `window` is first shown; `chosen` runs when it is chosen.
    SystemMenuItem(QWidget& window, unsigned int command, QString text,
                   std::function<void()> chosen);
    ~SystemMenuItem() override;

    // Whether the item is in the window's system menu (false before the window is shown).
    bool InSystemMenu() const { return m_appended; }

    // The window's context menu: the item, where the system menu does not have it. False when
    // it does, and the event is left to the window.
    bool ShowAsContextMenu(const QContextMenuEvent& event);

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& m_window;
    unsigned int m_command;
    QString m_text;
    std::function<void()> m_chosen;
    bool m_asked = false;
    bool m_appended = false;
};

}  // namespace irtouch
