#include "updater/app/updater_cli.h"

#include "updater/app/controller_session.h"
#include "updater/app/fleet.h"

namespace irtouch {

int RunUpdaterCommand(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                      const UpdaterConsole& console) {
    if (command.action == UpdaterAction::List) return RunControllerList(command, platform, console);
    if (command.all) return RunOnEveryController(command, platform, lister, console);
    return RunOnController(command, platform, lister, console).status;
}

}  // namespace irtouch
