#pragma once
// What the groups of the window's controls that live outside the dialog class (replay,
// recording) use of the window to talk to the user: the window that owns their message boxes and
// file dialogs, the boxes and dialogs themselves, and the status line.

class QWidget;

namespace irtouch {

class MessageBoxes;
class RecordingDialogs;
class StatusLine;

struct WindowServices {
    QWidget* owner = nullptr;  // the parent of the file dialogs and the message boxes
    MessageBoxes* messages = nullptr;
    RecordingDialogs* files = nullptr;
    StatusLine* status = nullptr;
};

}  // namespace irtouch
