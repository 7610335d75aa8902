#pragma once
// The file dialogs of REC and Open go through this seam, so tests can answer them without a
// modal loop.

#include <QString>

class QWidget;

namespace irtouch {

inline constexpr const char* kRecordingFilter = "Recordings (*.dircd)";
inline constexpr const char* kDefaultRecordingName = "Diagnose.dircd";

class RecordingDialogs {
public:
    virtual ~RecordingDialogs() = default;
    // Where to save a recording, starting from `suggested`; empty when the user cancels.
    virtual QString SaveRecording(QWidget* owner, const QString& suggested) = 0;
    // Which recording to open, starting in `folder`; empty when the user cancels.
    virtual QString OpenRecording(QWidget* owner, const QString& folder) = 0;
};

class QtRecordingDialogs final : public RecordingDialogs {
public:
    QString SaveRecording(QWidget* owner, const QString& suggested) override;
    QString OpenRecording(QWidget* owner, const QString& folder) override;
};

// The notice of Send, which asks for a recording to be mailed to `supportEmail`.
QString SendNoticeText(const QString& supportEmail);

// Diagnose.dircd in the user's documents folder (the home folder where there is none, or where it
// does not exist); Open starts in the same folder.
QString DefaultRecordingPath();

}  // namespace irtouch
