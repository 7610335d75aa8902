/*
 * Adds an item to a window's system menu and recognises the message that choosing it sends.
 */
#include "platform/system_menu.h"

#include <windows.h>

namespace irtouch {

bool AppendSystemMenuItem(std::uintptr_t window, unsigned int command, const std::string& text) {
    // FALSE asks for the window's own copy of the menu, which may be changed; TRUE would reset it.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window), FALSE);
    if (menu == nullptr) return false;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) != 0 &&
           AppendMenuW(menu, MF_STRING, command, wide.c_str()) != 0;
}

// `command` needs its low four bits clear to match: a wParam of 0x0013 is compared as 0x0010.
bool IsSystemMenuCommand(const void* message, std::uintptr_t window, unsigned int command) {
    const auto* msg = static_cast<const MSG*>(message);
    // The low four bits of a system command are the system's own.
    return msg->hwnd == reinterpret_cast<HWND>(window) && msg->message == WM_SYSCOMMAND &&
           (msg->wParam & 0xFFF0) == command;
}

}  // namespace irtouch
