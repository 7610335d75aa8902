#include "platform/system_menu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace irtouch {
namespace {

// A real top-level window of the system: the item lands below a separator at the end of its
// system menu, and only its own command, sent to that window, is taken for it.
TEST(SystemMenu, TheItemFollowsASeparatorAndItsCommandIsKnownByWindowAndId) {
    HWND window = CreateWindowExW(0, L"STATIC", L"system menu", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "no window could be made (under wine: no X display; make "
                                  "test-windows runs the suite on a virtual one)";
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    const auto handle = reinterpret_cast<std::uintptr_t>(window);

    ASSERT_TRUE(AppendSystemMenuItem(handle, 16, "&About Gr\xC3\xBC\xC3\x9F" "e..."));
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&About Gr\u00FC\u00DFe...");
    EXPECT_EQ(GetMenuItemID(menu, count - 1), 16u);

    const struct {
        HWND window;
        UINT message;
        WPARAM command;
        bool ours;
    } cases[] = {
        {window, WM_SYSCOMMAND, 16, true},
        {window, WM_SYSCOMMAND, 16 | 0x2, true},  // the system's own low bits
        {window, WM_SYSCOMMAND, SC_CLOSE, false},
        {window, WM_COMMAND, 16, false},
        {other, WM_SYSCOMMAND, 16, false},
    };
    for (const auto& c : cases) {
        MSG message{};
        message.hwnd = c.window;
        message.message = c.message;
        message.wParam = c.command;
        EXPECT_EQ(IsSystemMenuCommand(&message, handle, 16), c.ours) << c.command;
    }
    DestroyWindow(other);
    DestroyWindow(window);
}

}  // namespace
}  // namespace irtouch
