#pragma once
// The system menu of a top-level window (the one its title bar's icon opens on Windows): an item
// appended below the standard ones, and the command that choosing it sends the window. Systems
// without such a menu append nothing, and the window offers the item another way.

#include <cstdint>
#include <string>

namespace irtouch {

// Appends a separator and then an item with `text` (UTF-8, '&' marking its access key) and
// `command` to the system menu of `window` (a native window handle). False when the window has no
// system menu, or the system has none.
bool AppendSystemMenuItem(std::uintptr_t window, unsigned int command, const std::string& text);

// Whether `message` (the system's own message, as a native event hands it over) is `command`
// chosen from the system menu of `window`.
bool IsSystemMenuCommand(const void* message, std::uintptr_t window, unsigned int command);

}  // namespace irtouch
