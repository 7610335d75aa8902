#pragma once
// The four operations that carry all of the viewer's traffic with the controller: one command,
// one stream-packet request, one reply, one stream packet. They share one command buffer and
// one reply buffer; a call's result is consumed before the next call of the same kind.

#include <cstdint>
#include <functional>

#include "link/hid_channel.h"
#include "link/report_frame.h"
#include "link/viewer_protocol.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/reply_results.h"

namespace irtouch {

// Packets per frame and the length of a short last packet for `totalChannels` channels. Only
// channels that fit the frame are ever requested, so no packet can land past its end.
struct PacketPlan {
    uint8_t packetCount = 0;
    uint8_t lastPacketLength = 0;
};
PacketPlan PlanPackets(uint32_t totalChannels, FramingMode framing);

// Length of packet `index` of a frame planned as `plan`.
uint8_t PacketLength(const PacketPlan& plan, uint8_t index, FramingMode framing);

class ViewerCommands {
public:
    ViewerCommands(HidChannel& channel, AcquisitionContext& context);

    // Called after every 0xD2 reply has been stored; the window's notification is posted from
    // here, so the caller never waits for the window.
    void SetDeviceInfoNotifier(std::function<void()> notifier);

    bool SendCommand(uint8_t code);
    bool SendPacketRequest(uint8_t code, uint8_t index, uint8_t length);
    uint8_t ReadReply();
    // Returns `expected` when the packet was accepted and copied into `frame` (kFrameSize
    // bytes), REPLY_READ_FAILED otherwise.
    uint8_t ReceivePacket(uint8_t expected, uint8_t index, uint8_t length, uint8_t* frame);

private:
    void StoreDeviceInfo();

    HidChannel& m_channel;
    AcquisitionContext& m_context;
    std::function<void()> m_notifier;
    Report m_command{};
    Report m_reply{};
};

}  // namespace irtouch
