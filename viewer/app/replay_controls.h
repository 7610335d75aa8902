#pragma once
// ReplayControls: Open, Play, L-Frame, N-Frame and the trackbar, which show a recording in the
// window in place of the controller's frames; with them the play timer that paces Play and the
// status text of a replay. The window creates these controls among its own, since they belong
// to its layout and its tab order, and wires their signals to the handlers here.
//
// While a recording is open no worker runs, so the window's thread draws the recorded frames
// through the pipeline's renderer and stands in for the worker where the worker would take the
// reference frame or apply device information.

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "recording/recording_format.h"
#include "viewer/app/replay_player.h"
#include "viewer/app/stream_follower.h"
#include "viewer/app/window_services.h"

class QSlider;
class QWidget;

namespace irtouch {

class SignalView;
class ViewerPipeline;

// What a replay uses of its window.
struct ReplayWindow {
    WindowServices services;
    SignalView* view = nullptr;
    QSlider* trackbar = nullptr;
    std::function<QWidget*(int id)> control;
    // Fills the controls from the device information in the acquisition's context.
    std::function<void()> fillControls;
};

class ReplayControls {
public:
    ReplayControls(const ReplayWindow& window, ViewerPipeline& pipeline);

    void OnOpen();
    // Shows the recording at `path` ("-": standard input) as it arrives: live, the newest frame
    // as it comes; Pause holds the picture while the stream goes on being read, and L-Frame,
    // N-Frame and the trackbar step through what has come; Play returns to live.
    void Follow(const QString& path);
    // Pause while following: holds the picture; the stream goes on being read.
    void Hold();
    void OnPlay();
    // L-Frame and N-Frame: delta -1 and +1.
    void OnStepFrame(int delta);
    void OnTrackbar(int position);
    // The play timer's tick: shows the frame whose time has come.
    void OnPlayTick();

    // Closes the recording, so that Start goes back to the controller.
    void Leave();
    // Draws the frame shown again after the display settings changed; nothing while no
    // recording is open.
    void Redraw();

    const ReplayPlayer& Player() const { return m_player; }
    // The clock that paces Play, in milliseconds; tests bring one they move themselves.
    void SetClock(std::function<int64_t()> nowMs) { m_nowMs = std::move(nowMs); }

private:
    void OnPiece(StreamFollower::Piece piece);
    // The recording's first frames have come, or another recording was opened: as after Start.
    void BeginShowing();
    void ShowFrame();
    void ShowStatus();
    void ScheduleTick();
    void ApplyDeviceInfo(const recording::DeviceInfoBytes& recorded);
    // Every status change also shows whether Play is down.
    void SetStatus(const QString& text);
    void TellNothingOpen();
    void ShowPlayPressed();
    void Tell(const QString& text);

    ReplayWindow m_window;
    ViewerPipeline& m_pipeline;
    ReplayPlayer m_player;
    QTimer m_playTimer;
    // Declared after the timer, through which it hands its pieces over, so that it goes first.
    std::unique_ptr<StreamFollower> m_follower;
    bool m_streamEnded = false;
    recording::DeviceInfoBytes m_deviceInfo{};  // the recorded DeviceInfo applied last
    std::function<int64_t()> m_nowMs;
};

}  // namespace irtouch
