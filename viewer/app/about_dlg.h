#pragma once
// The About box: the program's name and version, a line about what it is for, and the slogan.

#include <QDialog>

namespace irtouch {

inline constexpr const char* kProgramTitle = "Orvanta V160818";
inline constexpr const char* kSlogan = "Steady Hands, Clear Signals!";
inline constexpr const char* kAboutItemText = "&About Orvanta...";
// The About item's command in the window's system menu.
inline constexpr unsigned int kAboutCommand = 16;

class CAboutDlg final : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};

// The application icon, drawn rather than loaded: a row of signal bars.
QIcon ApplicationIcon();

}  // namespace irtouch
