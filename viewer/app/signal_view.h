#pragma once
// The drawing area of the viewer's window: shows the renderer's newest picture at the top-left
// corner. Until the first picture arrives, and after the window asks for a fresh start, it draws
// nothing, so the white window and the slogan beneath it show.

#include <QWidget>

namespace irtouch {

class FramePresenter;

class SignalView final : public QWidget {
public:
    SignalView(FramePresenter& presenter, QWidget* parent);

    // UI thread: takes the newest picture, if any, and repaints with it.
    void ShowLatest();
    // The window was invalidated: nothing is shown until the next picture.
    void Whiten();
    bool ShowsFrame() const { return m_showFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FramePresenter& m_presenter;
    bool m_showFrame = false;
};

}  // namespace irtouch
