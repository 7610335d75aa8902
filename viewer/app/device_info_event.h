#pragma once
// The device-information notification as a Qt event posted to the window's thread. Posting
// never waits for the receiver, so the worker goes on at once.

#include <QEvent>
#include <functional>

#include "viewer/acquisition/device_info.h"

namespace irtouch {

class QueuedCall;

// QEvent::User is 1000; the offset keeps the window-message number recognisable.
inline constexpr QEvent::Type kDeviceInfoEvent =
    static_cast<QEvent::Type>(QEvent::User + (WM_DEVICEINFO - 0x400));

// A notifier for ViewerCommands that posts `fill` to `calls` as a kDeviceInfoEvent (wParam and
// lParam being 0 there, the event carries nothing), so that it runs on the thread of `calls`.
// Safe to call from any thread; `calls` must outlive every thread that may call it.
std::function<void()> MakeDeviceInfoPoster(QueuedCall& calls, std::function<void()> fill);

}  // namespace irtouch
