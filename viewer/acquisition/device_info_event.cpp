/*
 * Builds a callback that queues an event for a receiver, which must outlive the callback.
 */
#include "viewer/acquisition/device_info_event.h"

#include <QCoreApplication>
#include <QObject>

namespace irtouch {

std::function<void()> MakeDeviceInfoPoster(QObject* receiver) {
    return [receiver] { QCoreApplication::postEvent(receiver, new QEvent(kDeviceInfoEvent)); };
}

}  // namespace irtouch
