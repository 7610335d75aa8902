#pragma once
// Default: reads the controller's factory settings and writes them back as its current ones.

#include "updater/firmware/updater_context.h"

namespace irtouch {

// True when the controller confirmed the write.
bool OnDefault(UpdaterContext& context);

}  // namespace irtouch
