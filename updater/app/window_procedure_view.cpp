/*
 * Turns each display call of a procedure into a small task handed to the runner, which makes the
 * change on the window's thread. The lambdas copy the widget pointers they need and do not capture
 * the view, so a posted change needs the widgets alive, not this object.
 */
#include "updater/app/window_procedure_view.h"

#include <QProgressBar>

#include "updater/app/procedure_runner.h"

namespace irtouch {

void WindowProcedureView::SetFileControlsEnabled(bool enabled) {
    m_runner.Post([c = m_controls, enabled] {
        for (QWidget* w : {c.browse, c.download, c.erase, c.pathBox}) w->setEnabled(enabled);
    });
}

void WindowProcedureView::DisableActions() {
    m_runner.Post([c = m_controls] {
        c.download->setEnabled(false);
        c.erase->setEnabled(false);
    });
}

void WindowProcedureView::SetProgressRange(uint16_t high) {
    m_runner.Post([bar = m_controls.progress, high] { bar->setRange(0, high); });
}

void WindowProcedureView::SetProgressPosition(uint16_t position) {
    m_runner.Post([bar = m_controls.progress, position] { bar->setValue(position); });
}

void WindowProcedureView::SetProgressVisible(bool visible) {
    m_runner.Post([bar = m_controls.progress, visible] { bar->setVisible(visible); });
}

}  // namespace irtouch
