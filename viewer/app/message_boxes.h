#pragma once
// Every message box of the viewer goes through this seam, so tests can answer them without a
// modal loop.

#include <QString>

class QWidget;

namespace irtouch {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A modal box with an OK button; returns when the user has closed it.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(QWidget* owner, const QString& text, const QString& caption) override;
};

}  // namespace irtouch
