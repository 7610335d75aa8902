#pragma once
// The USB identities the viewer tries, in this order, when it opens a controller.

#include <array>
#include <cstdint>

namespace irtouch {

struct UsbIdentity {
    uint16_t vendorId;
    uint16_t productId;
};

inline constexpr std::array<UsbIdentity, 5> kViewerIdentities = {{
    {0x1AAD, 0x000F},
    {0x1FF7, 0x0001},
    {0x8888, 0x0006},
    {0x05AC, 0xF6FF},
    {0x8342, 0x010A},
}};

}  // namespace irtouch
