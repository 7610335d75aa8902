#pragma once
// The updater window's message boxes. The procedures speak through the UpdaterMessages seam;
// WindowMessages shows each message as a modal box owned by the window, on the window's thread,
// and keeps the procedure waiting until the user has closed it. The boxes themselves are one
// more seam, so tests answer them without a modal loop.

#include <QString>
#include <string_view>

#include "updater/firmware/updater_messages.h"

class QWidget;

namespace irtouch {

class ProcedureRunner;

class UpdaterMessageBoxes {
public:
    virtual ~UpdaterMessageBoxes() = default;
    // A modal box with an OK button, `caption` as its title; returns when it has been closed.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption,
                      MessageIcon icon) = 0;
};

class QtUpdaterMessageBoxes final : public UpdaterMessageBoxes {
public:
    void Show(QWidget* owner, const QString& text, const QString& caption,
              MessageIcon icon) override;
};

class WindowMessages final : public UpdaterMessages {
public:
    WindowMessages(QWidget* owner, UpdaterMessageBoxes& boxes, ProcedureRunner& runner)
        : m_owner(owner), m_boxes(boxes), m_runner(runner) {}

    // Any thread; the box always opens on the window's thread.
    void Show(std::string_view text, std::string_view caption, MessageIcon icon) override;

private:
    QWidget* const m_owner;
    UpdaterMessageBoxes& m_boxes;
    ProcedureRunner& m_runner;
};

}  // namespace irtouch
