/*
 * Builds the list by repeating the status's own count and classification once per port, through a
 * platform narrowed to that port and a channel of its own. A port therefore gives at most one row,
 * even when several controllers answer there. With a configured device, a port holding some other
 * device counts zero and is skipped.
 */
#include "updater/firmware/controller_list.h"

#include "link/controller_ports.h"
#include "link/hid_channel.h"
#include "platform/port_filter.h"

namespace irtouch {

std::vector<ControllerRow> ListControllers(HidPlatform& platform,
                                           const ConfiguredDevice& configured) {
    std::vector<ControllerRow> rows;
    for (AttachedController& attached : ListControllerPorts(platform, ChannelKind::Updater)) {
        PortFilteredPlatform atPort(platform, attached.port);
        HidChannel channel(atPort, ChannelKind::Updater);
        const DeviceKind kind = ClassifyDevices(CountDevices(channel, configured));
        if (kind == DeviceKind::NoDevice) continue;
        ControllerRow row;
        row.port = std::move(attached.port);
        row.instanceId = std::move(attached.instanceId);
        row.serial = std::move(attached.serial);
        row.plug = std::move(attached.plug);
        // Counting leaves the channel on the last controller it opened, so the ids come from
        // there; when nothing could be opened, the ids found while listing the ports stand in.
        row.attributes = channel.IsOpen() ? channel.OpenedAttributes() : attached.attributes;
        row.kind = kind;
        if (channel.LastOpenFailure() == OpenFailure::InUse) row.inUseBy = channel.LastOpenHolder();
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* KindWord(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Touchscreen: return "touchscreen";
        case DeviceKind::OvikTouchscreen: return "brand";
        case DeviceKind::BrellQuinta: return "family";
        case DeviceKind::DownloadDevice: return "download mode";
        case DeviceKind::TooManyDevices: return "several";
        case DeviceKind::NoDevice: break;
    }
    return "none";
}

}  // namespace irtouch
