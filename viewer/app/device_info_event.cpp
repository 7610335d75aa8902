#include "viewer/app/device_info_event.h"

#include "viewer/app/thread_relay.h"

namespace irtouch {

std::function<void()> MakeDeviceInfoPoster(ThreadRelay* relay) {
    return [relay] { relay->Post(kDeviceInfoEvent); };
}

}  // namespace irtouch
