#pragma once
// kestrune holds off the system's sleep and shutdown while it writes a controller, since a
// controller left half-written is the worst way an update can end. The hold is taken just before
// a download or an erase first writes to the controller and let go as soon as that write is
// over, however it ended; each controller of --all, written on a thread of its own, takes its
// own. The write never waits long for the hold and runs on without one.

#include <cstdio>

#include "platform/sleep_hold.h"
#include "updater/firmware/download.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {

class WriteSleepHold {
public:
    // Hooks itself into `context` for as long as it lives. `said`: where to say in one line, as
    // the write begins, whether sleep and shutdown are held off or why not (--verbose); null to
    // say nothing.
    WriteSleepHold(UpdaterContext& context, ProcedureKind kind, std::FILE* said = nullptr);
    ~WriteSleepHold();
    WriteSleepHold(const WriteSleepHold&) = delete;
    WriteSleepHold& operator=(const WriteSleepHold&) = delete;

private:
    void Writing(bool writing);

    UpdaterContext& m_context;
    const ProcedureKind m_kind;
    std::FILE* const m_said;
    SleepHold m_hold;
};

}  // namespace irtouch
