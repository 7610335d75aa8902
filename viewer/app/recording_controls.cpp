#include "viewer/app/recording_controls.h"

#include <QCheckBox>
#include <cstdio>

#include "viewer/app/message_boxes.h"
#include "viewer/app/recording_dialogs.h"
#include "viewer/app/recording_end.h"
#include "viewer/app/status_line.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

const char kTextRecordWaitsForStart[] =
    "Nothing is streaming: the recording begins with the first frame after Start.";
const char kTextRecordStreamingEnded[] =
    "Streaming ended while the file was chosen: nothing was recorded.";

}  // namespace

RecordingControls::RecordingControls(const RecordingWindow& window, ViewerPipeline& pipeline)
    : m_window(window), m_pipeline(pipeline) {
    // Streaming can end without the window being told (Auto Stop, a failed transfer); while a
    // recording runs, this looks for that end.
    m_watch.setInterval(200);
    QObject::connect(&m_watch, &QTimer::timeout, [this] {
        if (!m_pipeline.Acquisition_().WorkerRunning()) End();
    });
}

void RecordingControls::OnRec(bool checked) {
    if (!checked) {
        End();
        return;
    }
    // Without streaming there is nothing to record: the box keeps its tick, Start then records,
    // and the status line says so rather than leaving an empty file behind.
    if (m_pipeline.Acquisition_().WorkerRunning()) {
        Begin();
        return;
    }
    m_window.services.status->Show(kTextRecordWaitsForStart);
}

void RecordingControls::OnStarted() {
    if (m_window.rec->isChecked() && m_pipeline.Acquisition_().WorkerRunning() &&
        !m_pipeline.Recorder().Recording())
        Begin();
}

void RecordingControls::Begin() {
    const WindowServices& ui = m_window.services;
    const QString path = ui.files->SaveRecording(ui.owner, DefaultRecordingPath());
    if (path.isEmpty()) {
        m_window.rec->setChecked(false);
        return;
    }
    // Auto Stop or a lost controller may have ended streaming while the file was being chosen.
    if (!m_pipeline.Acquisition_().WorkerRunning()) {
        m_window.rec->setChecked(false);
        ui.status->Show(kTextRecordStreamingEnded);
        return;
    }
    recording::Recorder& recorder = m_pipeline.Recorder();
    if (!recorder.Start(path.toStdString(),
                        RecordingHeaderNow(m_pipeline.Context(), m_window.programVersion))) {
        m_window.rec->setChecked(false);
        ui.messages->Show(ui.owner, "Cannot record: " + QString::fromStdString(recorder.Error()),
                          kMessageCaption);
        return;
    }
    m_watch.start();
}

void RecordingControls::End(bool exiting) {
    m_watch.stop();
    m_window.rec->setChecked(false);
    recording::Recorder& recorder = m_pipeline.Recorder();
    if (!recorder.Recording()) return;
    StoppedRecording stopped;
    stopped.failure = recorder.Stop();
    stopped.framesWritten = recorder.FramesWritten();
    stopped.framesDropped = recorder.FramesDropped();
    stopped.path = recorder.Path();
    stopped.exiting = exiting;
    const RecordingEnd end = DecideRecordingEnd(stopped);
    if (!end.message.empty())
        m_window.services.messages->Show(m_window.services.owner,
                                         QString::fromStdString(end.message), kMessageCaption);
    if (end.removeFile) std::remove(stopped.path.c_str());
    if (end.recToolTip) m_window.rec->setToolTip(QString::fromStdString(*end.recToolTip));
    if (end.status) m_window.services.status->Show(QString::fromStdString(*end.status));
}

}  // namespace irtouch
