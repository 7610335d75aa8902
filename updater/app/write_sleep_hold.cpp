#include "updater/app/write_sleep_hold.h"

#include <string>

namespace irtouch {

namespace {

constexpr const char* kWho = "kestrune";

// What the system shows to whoever tries to sleep or shut down meanwhile: a plain sentence that
// names the controller's port, so that a technician knows which screen is being written.
std::string Reason(ProcedureKind kind, const std::string& port) {
    const std::string controller = port.empty() ? std::string("a touchscreen controller")
                                                : "the touchscreen controller at port " + port;
    return kind == ProcedureKind::Erase ? "Erasing the firmware of " + controller + "."
                                        : "Writing firmware into " + controller + ".";
}

std::string Line(ProcedureKind kind, const SleepHold& hold) {
    const bool erase = kind == ProcedureKind::Erase;
    if (!hold.Held())
        return hold.Failure() + (erase ? "; the erase runs on" : "; the update runs on");
    return std::string(SleepHold::HeldOffText()) +
           (erase ? " while the controller is erased." : " while the firmware is written.");
}

}  // namespace

WriteSleepHold::WriteSleepHold(UpdaterContext& context, ProcedureKind kind, std::FILE* said)
    : m_context(context), m_kind(kind), m_said(said) {
    m_context.onWriting = [this](bool writing) { Writing(writing); };
}

WriteSleepHold::~WriteSleepHold() { m_context.onWriting = nullptr; }

void WriteSleepHold::Writing(bool writing) {
    if (!writing) {
        m_hold.Release();
        return;
    }
    m_hold = SleepHold::Take(kWho, Reason(m_kind, m_context.channel.OpenedPort()));
    if (m_said == nullptr) return;
    std::fprintf(m_said, "%s\n", Line(m_kind, m_hold).c_str());
    std::fflush(m_said);
}

}  // namespace irtouch
