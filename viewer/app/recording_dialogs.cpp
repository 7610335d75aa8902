#include "viewer/app/recording_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace irtouch {

QString QtRecordingDialogs::SaveRecording(QWidget* owner, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, "Record to", suggested, kRecordingFilter);
}

QString QtRecordingDialogs::OpenRecording(QWidget* owner, const QString& folder) {
    return QFileDialog::getOpenFileName(owner, "Open a recording", folder, kRecordingFilter);
}

QString DefaultRecordingPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(kDefaultRecordingName);
}

}  // namespace irtouch
