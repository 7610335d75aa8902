#pragma once
// The drawing area of the viewer's window: shows the renderer's newest picture at the top-left
// corner. Until the first picture arrives, and after the window asks for a fresh start, it draws
// nothing, so the white window and the slogan beneath it show. While it shows a picture it is
// opaque: nothing beneath it is painted, and a new picture repaints only where it differs from
// the one before.

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "viewer/display/damage_list.h"

namespace irtouch {

class FramePresenter;

class SignalView final : public QWidget {
public:
    SignalView(FramePresenter& presenter, QWidget* parent);

    // UI thread: takes the newest picture, if any, and repaints where it changed.
    void ShowLatest();
    // The window was invalidated: nothing is shown until the next picture.
    void Whiten();
    bool ShowsFrame() const { return m_showFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetShowFrame(bool show);

    FramePresenter& m_presenter;
    bool m_showFrame = false;
    DamageList m_sincePreviousFront;  // where the newest picture taken differs from the one before
    DamageList m_sinceLastPaint;      // where the pictures taken since the last paint differ
    QRegion m_requested;       // the rectangles asked of the toolkit for them
    bool m_copyWhole = false;  // the next paint copies all it is asked to
};

}  // namespace irtouch
