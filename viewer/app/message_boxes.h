#pragma once
// Every message box of the viewer goes through this seam, so tests can answer them without a
// modal loop.

#include <QString>

class QWidget;

namespace irtouch {

// The captions of the viewer's boxes: the program's name on what it reports, a smile on its
// notice.
inline constexpr const char* kMessageCaption = "Orvanta";
inline constexpr const char* kNoticeCaption = "Notice :)";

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
