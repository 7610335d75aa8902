#include "platform/system_menu.h"

// A Linux window's title-bar menu belongs to the window manager, and no program may add to it.

namespace irtouch {

bool AppendSystemMenuItem(std::uintptr_t, unsigned int, const std::string&) { return false; }

bool IsSystemMenuCommand(const void*, std::uintptr_t, unsigned int) { return false; }

}  // namespace irtouch
