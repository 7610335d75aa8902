/*
 * Shows a recording in the window, read from a file or from a stream still arriving. The player
 * holds the position; handlers change it and call ShowFrame, which decodes the current frame,
 * draws it through the pipeline and ends in ShowStatus. A file is paced by a single-shot timer
 * that ScheduleTick arms again after each tick, a stream by the pieces that reach OnPiece.
 * BeginShowing has to run once frames exist and before the first ShowFrame, because it clears the
 * reference flag and applies the device information.
 */
#include "viewer/app/replay_controls.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <memory>

#include "viewer/acquisition/controller_ids.h"
#include "platform/input_stream.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/recording_dialogs.h"
#include "viewer/app/recording_summary.h"
#include "viewer/app/signal_view.h"
#include "viewer/app/status_line.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

ReplayControls::ReplayControls(const ReplayWindow& window, ViewerPipeline& pipeline)
    : m_window(window), m_pipeline(pipeline) {
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_nowMs = [monotonic] { return static_cast<int64_t>(monotonic->elapsed()); };
    m_playTimer.setSingleShot(true);
    QObject::connect(&m_playTimer, &QTimer::timeout, [this] { OnPlayTick(); });
}

void ReplayControls::OnOpen() {
    // After Pause (Start is enabled again) the worker is only sending its quit; it is given the
    // time Exit gives it. While streaming, nothing opens.
    Acquisition& acquisition = m_pipeline.Acquisition_();
    // WaitForWorker is reached only when Start is enabled; while streaming, the test fails at once
    // and the window does not block for kExitWait.
    const bool paused = m_window.control(IDC_START)->isEnabled();
    if (acquisition.WorkerRunning() && !(paused && acquisition.WaitForWorker(kExitWait))) {
        Tell("A recording opens while nothing streams: press Pause first.");
        return;
    }
    const QString folder = m_player.IsOpen()
                               ? QString::fromStdString(m_player.Path()).section('/', 0, -2)
                               : DefaultRecordingPath().section('/', 0, -2);
    const QString path = m_window.services.files->OpenRecording(m_window.services.owner, folder);
    if (path.isEmpty()) return;
    // A failed Open leaves the player as it was, so the follower and the timer are untouched and
    // an earlier replay goes on.
    if (!m_player.Open(path.toStdString())) {
        Tell("Cannot open the recording: " + QString::fromStdString(m_player.Error()));
        return;
    }
    m_follower.reset();
    m_playTimer.stop();
    BeginShowing();
    ShowFrame();
    if (m_player.Reader().LostBytes() != 0)
        Tell(QString::fromStdString(RecordingLossNote(m_player.Reader())));
    if (!m_player.Reader().DamageNote().empty())
        Tell(QString::fromStdString(RecordingDamageNote(m_player.Reader())));
}

// Needs at least one frame, since Count() - 1 would wrap at zero: Open refuses an empty recording,
// and OnPiece calls this only when the count has left zero.
void ReplayControls::BeginShowing() {
    // As after Start: the first frame shown becomes the reference, and the recorded device
    // information fills the controls as a 0xD2 reply does.
    m_pipeline.Context().referenceTaken.store(0);
    // Applied without the comparison ShowFrame makes: m_deviceInfo may hold the same bytes from an
    // earlier replay, while the context has taken a controller's reply since.
    ApplyDeviceInfo(m_player.Reader().DeviceInfoAt(0));
    // The display settings act on the replayed frames; the commands to the controller do not.
    for (int id : {IDC_REFRESH, IDC_RELDIFF, IDC_ABSDIFF, IDC_ABS, IDC_PERCENT, IDC_ABSDIFF_VALUE,
                   IDC_ABS_VALUE})
        m_window.control(id)->setEnabled(true);
    // A new range clamps the slider's value and signals the change. With the slider at 50 and a
    // new recording of 10 frames it would jump to 9, and OnTrackbar would seek there instead of
    // staying at the first frame.
    const QSignalBlocker quiet(m_window.trackbar);
    m_window.trackbar->setRange(0, static_cast<int>(m_player.Count() - 1));
    m_window.trackbar->setValue(static_cast<int>(m_player.Index()));
}

void ReplayControls::Follow(const QString& path) {
    m_follower.reset();
    m_playTimer.stop();
    // Only the name shown in messages is replaced; the follower below is still given "-" itself.
    m_player.Follow(path == "-" ? std::string(kStandardInputName) : path.toStdString());
    m_streamEnded = false;
    {
        const QSignalBlocker quiet(m_window.trackbar);
        m_window.trackbar->setRange(0, 0);
    }
    ShowStatus();
    QTimer* receiver = &m_playTimer;
    m_follower = std::make_unique<StreamFollower>(
        path.toStdString(),
        [receiver](std::function<void()> call) {
            // Queuing to the timer runs the call on the timer's own thread, so OnPiece does not
            // touch the player or the widgets from another one.
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
        },
        [this](StreamFollower::Piece piece) { OnPiece(std::move(piece)); });
}

void ReplayControls::OnPiece(StreamFollower::Piece piece) {
    // Pieces that come after Open or Leave ended the following are dropped.
    if (!m_player.Following()) return;
    const std::size_t before = m_player.Count();
    if (!piece.bytes.empty()) m_player.Append(piece.bytes.data(), piece.bytes.size(), m_nowMs());
    // The last piece may carry bytes as well as the end, so they are appended first. Finishing may
    // still refuse the stream, which is why Refused is tested only after this block.
    if (piece.ended) {
        m_streamEnded = true;
        m_follower.reset();
        if (!piece.error.empty()) Tell("Cannot read the recording: " + QString::fromStdString(piece.error));
        m_player.EndFollowing();
    }
    if (m_player.Refused()) {
        m_follower.reset();
        Tell("Cannot follow the recording: " + QString::fromStdString(m_player.Error()));
        ShowStatus();
        return;
    }
    if (m_player.Count() != before) {
        if (before == 0) BeginShowing();
        const QSignalBlocker quiet(m_window.trackbar);
        m_window.trackbar->setRange(0, static_cast<int>(m_player.Count() - 1));
    }
    if (m_player.Live() && m_player.Count() != before) {
        ShowFrame();
    } else {
        ShowStatus();
    }
}

void ReplayControls::Hold() {
    if (!m_player.Live()) return;
    m_player.Pause();
    ShowStatus();
}

void ReplayControls::Leave() {
    m_follower.reset();
    if (!m_player.IsOpen()) return;
    m_playTimer.stop();
    m_player.Close();
    ShowPlayPressed();
    const QSignalBlocker quiet(m_window.trackbar);
    m_window.trackbar->setRange(0, 0);
}

void ReplayControls::Redraw() {
    if (m_player.IsOpen()) ShowFrame();
}

void ReplayControls::OnPlay() {
    if (!m_player.IsOpen()) {
        TellNothingOpen();
        return;
    }
    if (m_player.Following()) {
        // Play returns to the newest frame; pressed again, it holds the picture.
        if (m_player.Live()) {
            m_player.Pause();
            ShowStatus();
        } else {
            m_player.GoLive();
            if (m_player.Count() != 0) ShowFrame(); else ShowStatus();
        }
        return;
    }
    if (m_player.Playing()) {
        m_player.Pause();
        m_playTimer.stop();
        ShowStatus();
        return;
    }
    // Read before Play, which moves the index from the last frame to 0; without a redraw the old
    // picture would stay until the next tick. Of 10 frames, index 9 gives 9 + 1 >= 10, a restart.
    const bool restart = m_player.Index() + 1 >= m_player.Count();
    m_player.Play(m_nowMs());
    if (restart) ShowFrame();
    ShowStatus();
    ScheduleTick();
}

void ReplayControls::OnPlayTick() {
    if (!m_player.IsOpen()) return;
    const bool wasPlaying = m_player.Playing();
    // On reaching the last frame Tick clears playing before it returns true, so ShowFrame's status
    // no longer says playing and Play comes up.
    if (m_player.Tick(m_nowMs())) {
        ShowFrame();
    } else if (wasPlaying && !m_player.Playing()) {
        ShowStatus();
    }
    ScheduleTick();
}

void ReplayControls::ScheduleTick() {
    const int64_t wait = m_player.MsUntilNext(m_nowMs());
    if (wait < 0) {
        m_playTimer.stop();
        return;
    }
    // Cut to a second, so a gap of 5000 ms is waited in steps: a tick with no frame due changes
    // nothing and arms the timer again. The cut also keeps the value within int.
    m_playTimer.start(static_cast<int>(std::min<int64_t>(wait, 1000)));
}

void ReplayControls::OnStepFrame(int delta) {
    if (!m_player.IsOpen()) {
        TellNothingOpen();
        return;
    }
    m_player.Pause();
    m_playTimer.stop();
    const std::size_t index = m_player.Index();
    if ((delta < 0 && index == 0) || (delta > 0 && index + 1 >= m_player.Count())) {
        ShowStatus();
        return;
    }
    m_player.Seek(delta < 0 ? index - 1 : index + 1, m_nowMs());
    ShowFrame();
}

void ReplayControls::OnTrackbar(int position) {
    if (!m_player.IsOpen() || position < 0 ||
        static_cast<std::size_t>(position) == m_player.Index())
        return;
    m_player.Seek(static_cast<std::size_t>(position), m_nowMs());
    ShowFrame();
    // Seek moved the time base, so the pending wait is stale; when not playing this only stops the
    // timer.
    ScheduleTick();
}

void ReplayControls::ShowFrame() {
    FrameBuffer frame;
    // A frame that does not decode stops playing, and its error is written in place of the usual
    // status.
    if (!m_player.ReadCurrent(frame)) {
        m_player.Pause();
        m_playTimer.stop();
        SetStatus(QString::fromStdString(m_player.Error()));
        return;
    }
    // Device information recorded with a change takes effect where it was recorded, as the
    // reply that brought it did.
    const recording::DeviceInfoBytes& recorded = m_player.Reader().DeviceInfoAt(m_player.Index());
    if (recorded != m_deviceInfo) ApplyDeviceInfo(recorded);
    // No worker runs while a recording is open, so this thread stands in for it.
    AcquisitionContext& context = m_pipeline.Context();
    if (context.referenceTaken.load() == 0) {
        context.referenceTaken.store(1);
        context.referenceFrame = frame;
    }
    m_pipeline.Draw(kFullScale, frame);
    m_window.view->ShowLatest();
    {
        const QSignalBlocker quiet(m_window.trackbar);
        m_window.trackbar->setValue(static_cast<int>(m_player.Index()));
    }
    ShowStatus();
}

void ReplayControls::ApplyDeviceInfo(const recording::DeviceInfoBytes& recorded) {
    m_deviceInfo = recorded;
    DeviceInfo info;
    info.bytes = recorded;
    // The context has to be stored first, because fillControls reads the device information from
    // there.
    m_pipeline.Context().deviceInfo.Store(info);
    m_window.fillControls();
}

// The status of a followed recording: live or where it is held, what has come, what was dropped
// on the way, and how it ended.
QString FollowStatus(const ReplayPlayer& player, bool ended) {
    const recording::RecordingReader& reader = player.Reader();
    const QString from = QString::fromStdString(player.Path());
    const std::size_t count = player.Count();
    QString text;
    // Tested first: a refused stream without frames would otherwise read as still waiting. Past
    // the count test, Index() names a frame that exists.
    if (player.Refused()) {
        text = "the recording from " + from + " was refused: " + QString::fromStdString(player.Error());
    } else if (count == 0) {
        text = ended ? "the recording from " + from + " ended before its first frame"
                     : "waiting for the recording from " + from + "...";
    } else if (player.Live() && !ended) {
        text = QString("live from %1: %2 frames, the newest %3 ms behind")
                   .arg(from)
                   .arg(count)
                   .arg(player.NewestBehindMs());
    } else {
        // The index counts from 0 and the text from 1: held at index 11 of 40, recorded at 1234
        // ms, it says frame 12 at 0:01.2. An ended stream comes here too, even when live.
        text = QString("%1 %2: %3 frames; frame %4 at %5%6")
                   .arg(ended ? "followed" : "following", from)
                   .arg(count)
                   .arg(player.Index() + 1)
                   .arg(QString::fromStdString(DurationText(reader.FrameTimeMs(player.Index()))),
                        ended ? "" : ", held: Play returns to live");
    }
    if (reader.DroppedFrames() != 0)
        text += QString("; %1 frames dropped: the link is slower than the controller")
                    .arg(reader.DroppedFrames());
    // A cut record already tells that the stream ended, so the plain ending is added only without
    // one; with no frames the text above says it.
    if (ended && reader.LostBytes() != 0)
        text += QString("; the stream ended inside a record (%1 bytes): every frame before it is "
                        "shown")
                    .arg(reader.LostBytes());
    else if (ended && count != 0)
        text += "; the stream has ended";
    return text;
}

void ReplayControls::ShowStatus() {
    // Following stays true after the stream ends, so its status keeps this form until the
    // recording is closed.
    if (m_player.Following()) {
        SetStatus(FollowStatus(m_player, m_streamEnded));
        return;
    }
    const recording::RecordingReader& reader = m_player.Reader();
    const std::size_t index = m_player.Index();
    QString text = QString::fromStdString(RecordingSummary(reader, m_player.Path())) +
                   QString("; frame %1 at %2")
                       .arg(index + 1)
                       .arg(QString::fromStdString(DurationText(reader.FrameTimeMs(index))));
    if (m_player.Playing()) text += ", playing";
    SetStatus(text);
}

void ReplayControls::SetStatus(const QString& text) {
    m_window.services.status->Show(text);
    ShowPlayPressed();
}

void ReplayControls::TellNothingOpen() {
    SetStatus("Play, L-Frame and N-Frame show a recording: press Open to choose one first.");
}

void ReplayControls::ShowPlayPressed() {
    // Play stays down while a recording plays; its own click would otherwise toggle it.
    if (auto* play = qobject_cast<QAbstractButton*>(m_window.control(IDC_PLAY))) {
        play->setCheckable(true);
        // Playing() is also true for a live stream, so Play is down there without the timer
        // running.
        play->setChecked(m_player.IsOpen() && m_player.Playing());
    }
    // While a followed recording is live, Pause holds it.
    if (m_player.Following()) m_window.control(IDC_PAUSE)->setEnabled(m_player.Live());
}

void ReplayControls::Tell(const QString& text) {
    m_window.services.messages->Show(m_window.services.owner, text, kMessageCaption);
}

}  // namespace irtouch
