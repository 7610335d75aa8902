/*
 * Each handler sets the worker state to Streaming and clears referenceTaken before it fills the
 * one pending slot, so a second press made before the worker takes the first replaces it.
 */
#include "viewer/acquisition/test_mode.h"

#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/prepared_commands.h"

namespace irtouch {

ControlUpdate OnOutputButton(int button, AcquisitionContext& context,
                             const std::function<void()>& readControls) {
    context.workerState.store(WorkerState::Streaming);
    context.referenceTaken.store(0);
    if (readControls) readControls();

    const uint8_t output = button == IDC_LEFT ? 1 : button == IDC_RIGHT ? 2 : 0;
    DeviceInfo info;
    // The output is set and the whole record copied under one lock, so the report carries a
    // consistent record; building it waits until the lock is released.
    context.deviceInfo.Update([&](DeviceInfo& record) {
        record[DeviceInfo::kOutputSelect] = output;
        info = record;
    });
    context.pendingCommand.Prepare(BuildSettingsReport(info, context.Framing()), CMD_SETTINGS);

    // The three form a choice: the pressed one is disabled, the other two enabled.
    ControlUpdate update;
    for (int id : {IDC_FTF, IDC_LEFT, IDC_RIGHT}) update.enabling.emplace_back(id, id != button);
    update.status = output == 1 ? kTextLeftSignal : output == 2 ? kTextRightSignal : kTextBaseSignal;
    return update;
}

void OnPowerOrGainButton(int button, AcquisitionContext& context) {
    // Any id other than the first three ends up as CMD_E_AGC, so callers must pass only the four
    // power and gain buttons.
    const uint8_t code = button == IDC_Z_PWR   ? CMD_Z_PWR
                         : button == IDC_E_PWR ? CMD_E_PWR
                         : button == IDC_Z_AGC ? CMD_Z_AGC
                                               : CMD_E_AGC;
    context.workerState.store(WorkerState::Streaming);
    context.referenceTaken.store(0);
    context.pendingCommand.Prepare(BuildPreparedCommand(code, context.Framing()), code);
}

}  // namespace irtouch
