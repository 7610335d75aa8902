#pragma once
// Download and Erase: the step machine that writes an image into a controller in download mode.
// It has the controller confirm download mode, learns the layout from the handshake reply,
// announces the transfer, sends the image block by block in packets of at most 55 bytes, each
// acknowledged before the next goes out, and closes the transfer. The first failure ends it.
//
// The loop reads the ready flag and the download count from the context before every step, so a
// status refresh that runs while one of its message boxes is open (the window's timer keeps
// ticking there) can end it. Before every data packet it asks the view whether to stop, so a
// caller can end a transfer between two packets without the procedure knowing why.

#include <cstdint>
#include <span>

#include "updater/firmware/updater_context.h"

namespace irtouch {

enum class ProcedureKind { Download, Erase };

// How a procedure ended. Only Completed means the controller confirmed the whole image.
enum class ProcedureOutcome {
    NotRun,     // the precondition did not hold; nothing was sent
    Completed,  // the stop command was confirmed
    Failed,     // a step failed and said why, or the loop was ended by a changed status
    Stopped,    // the view asked to stop between two data packets; nothing was said
};

ProcedureOutcome OnDownload(UpdaterContext& context);
// Download with the file's bytes already in hand: they are loaded as the file named by the path
// would be (same messages, same state), and the file is not read again, so what is sent is
// exactly what the caller checked even if the file has changed on disk since.
ProcedureOutcome OnDownload(UpdaterContext& context, std::span<const uint8_t> fileBytes);
ProcedureOutcome OnErase(UpdaterContext& context);

// The step machine and its end, shared by both; the caller has prepared the image.
ProcedureOutcome RunDownloadProcedure(UpdaterContext& context, ProcedureKind kind);

// Runs the one step that m_step names, as the loop does; for measuring a step on its own.
void RunDownloadStep(UpdaterContext& context, ProcedureKind kind);

// Builds and writes one data packet; false (after an overflow message where one applies) when
// the packet is out of the plan or the write failed.
bool SendDataPacket(UpdaterContext& context, uint16_t block, uint16_t packet);

// The length of packet `packet` of a block in the current plan.
uint8_t DataPacketLength(const UpdaterState& state, uint16_t packet);

// The largest block size whose packets an 8-bit count can number.
inline constexpr uint32_t kMaxBlockSize = 255 * 55;

}  // namespace irtouch
