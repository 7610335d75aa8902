#pragma once
// What a procedure shows in the window besides its messages: the progress bar and the enabling
// of Browse, Download, Erase and the path box. The procedure calls it from wherever it runs; each
// change is carried out on the window's thread, in the order the procedure made them.

#include "updater/firmware/updater_context.h"

class QProgressBar;
class QWidget;

namespace irtouch {

class ProcedureRunner;

struct ProcedureControls {
    QWidget* browse = nullptr;
    QWidget* download = nullptr;
    QWidget* erase = nullptr;
    QWidget* pathBox = nullptr;
    QProgressBar* progress = nullptr;
};

class WindowProcedureView final : public ProcedureView {
public:
    WindowProcedureView(const ProcedureControls& controls, ProcedureRunner& runner)
        : m_controls(controls), m_runner(runner) {}

    void SetFileControlsEnabled(bool enabled) override;
    void DisableActions() override;
    void SetProgressRange(uint16_t high) override;
    void SetProgressPosition(uint16_t position) override;
    void SetProgressVisible(bool visible) override;

private:
    const ProcedureControls m_controls;
    ProcedureRunner& m_runner;
};

}  // namespace irtouch
