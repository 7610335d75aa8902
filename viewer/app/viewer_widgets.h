#pragma once
// Makes one control of the viewer's window from its entry in the control table: the widget its
// kind calls for, with its text and what the kind fixes (digits only in an edit, the percentage
// items, Start as the button Enter presses). The window places and wires it.

#include "viewer/app/orvanta_controls.h"

class QWidget;

namespace irtouch {

class FramePresenter;

// `presenter` is what the drawing area shows; the other kinds ignore it.
QWidget* CreateViewerControl(const ViewerControlTemplate& control, FramePresenter& presenter,
                             QWidget* parent);

}  // namespace irtouch
