#pragma once
// The Win32HidApi of the running Windows system.

#include <memory>

#include "platform/windows/win32_hid_api.h"

namespace irtouch {

std::shared_ptr<Win32HidApi> MakeSystemWin32HidApi();

}  // namespace irtouch
