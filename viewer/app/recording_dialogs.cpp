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
    // The documents folder is named whether or not it exists; a dialog started in a folder that
    // is not there would take its name for a file name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(kDefaultRecordingName);
}

}  // namespace irtouch
