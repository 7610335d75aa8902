#include "viewer/app/recording_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "composition/file_dialog_columns.h"
#include "viewer/app/about_dlg.h"

namespace irtouch {

namespace {

// What the static dialog functions do, with the detail columns fitted to what they show.
QString AskForFile(QWidget* owner, const QString& caption, const QString& start,
                   QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner, caption, start, kRecordingFilter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    FitDetailColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString QtRecordingDialogs::SaveRecording(QWidget* owner, const QString& suggested) {
    return AskForFile(owner, "Record to", suggested, QFileDialog::AcceptSave);
}

QString QtRecordingDialogs::OpenRecording(QWidget* owner, const QString& folder) {
    return AskForFile(owner, "Open a recording", folder, QFileDialog::AcceptOpen);
}

QString DefaultRecordingPath() {
    // The documents folder is named whether or not it exists; a dialog started in a folder that
    // is not there would take its name for a file name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(kDefaultRecordingName);
}

QString SendNoticeText(const QString& supportEmail) {
    return "Please send the record file to " + supportEmail + " \n" +
           "The file name is generally Diagnose.dircd \n"
           "The email content includes your company name, product model, order "
           "date, fault information and so on.\n"
           "We expect more feedback information about your product.This helps us "
           "to provide you with a better service.\n" +
           kSlogan + "\n";
}

}  // namespace irtouch
