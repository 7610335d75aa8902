#pragma once
// RecordingControls: the REC box, which records the frames drawn while it is ticked, and the
// timer that watches for streaming to end while a recording runs. The window creates the box
// among its own controls, since it belongs to its layout and tab order, and wires its clicks to
// OnRec; every other end of streaming the window knows of (Pause, Exit, a lost controller) ends
// the recording through End.

#include <QTimer>
#include <string>

#include "viewer/app/window_services.h"

class QCheckBox;

namespace irtouch {

class ViewerPipeline;

// What a recording uses of its window.
struct RecordingWindow {
    WindowServices services;
    QCheckBox* rec = nullptr;
    std::string programVersion;  // written into every recording's header
};

class RecordingControls {
public:
    RecordingControls(const RecordingWindow& window, ViewerPipeline& pipeline);

    // REC clicked by the user.
    void OnRec(bool checked);
    // After Start: a REC ticked before it records this run from its first frame.
    void OnStarted();
    // Streaming ended, or REC was unticked: the recording in progress, if any, is closed and the
    // window says what it holds; `exiting` keeps the status line as it is.
    void End(bool exiting = false);

private:
    void Begin();

    RecordingWindow m_window;
    ViewerPipeline& m_pipeline;
    QTimer m_watch;
};

}  // namespace irtouch
