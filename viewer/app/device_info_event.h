#pragma once
// The device-information notification as a Qt event posted to the window's thread. Posting
// never waits for the receiver, so the worker goes on at once.

#include <QEvent>
#include <functional>

#include "viewer/acquisition/device_info.h"


namespace irtouch {

// QEvent::User is 1000; the offset keeps the window-message number recognisable.
inline constexpr QEvent::Type kDeviceInfoEvent =
    static_cast<QEvent::Type>(QEvent::User + (WM_DEVICEINFO - 0x400));

class ThreadRelay;

// A notifier for ViewerCommands that posts kDeviceInfoEvent to `relay` (wParam and lParam being
// 0 there, the event carries nothing), which runs its function on its own thread. Safe to call
// from any thread; the relay must outlive every thread that may call it.
std::function<void()> MakeDeviceInfoPoster(ThreadRelay* relay);

}  // namespace irtouch
