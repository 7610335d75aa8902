#pragma once
// A console walk through the viewer's conversation with a controller: open it, greet it, learn
// its variant and device information, read one frame, and say goodbye. It prints what it
// learned and returns whether every step succeeded. The window and the streaming worker build
// on the same operations.

#include <cstdio>

#include "platform/hid_platform.h"

namespace irtouch {

bool RunLinkProbe(HidPlatform& platform, std::FILE* out);

}  // namespace irtouch
