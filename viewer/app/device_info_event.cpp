/*
 * Builds a callable that posts its own stored `fill` through a borrowed `calls`.
 */
#include "viewer/app/device_info_event.h"

#include "platform/queued_call.h"

namespace irtouch {

std::function<void()> MakeDeviceInfoPoster(QueuedCall& calls, std::function<void()> fill) {
    return [&calls, fill = std::move(fill)] { calls.Post(fill, kDeviceInfoEvent); };
}

}  // namespace irtouch
