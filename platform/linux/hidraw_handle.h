#pragma once
// One open hidraw interface. Attributes and capabilities come from sysfs data captured when the
// handle was opened; transfers go through the node's file descriptor, which a query handle does
// not have.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hid_platform.h"
#include "platform/linux/node_lock.h"

namespace irtouch {

class HidrawHandle final : public HidHandle {
public:
    // Takes ownership of fd, which is -1 for a query handle. When acceptedReportIds is not empty,
    // reads drop every report whose id is not among them: the node is shared with other
    // collections, whose reports are not meant for this handle.
    // `lock` and `portLock` are this program's shares of the node's and the port's locks, held
    // as long as the handle.
    HidrawHandle(int fd, HidAccess access, const HidAttributes& attributes, const HidCaps& caps,
                 const std::vector<uint8_t>& acceptedReportIds, NodeLockHold lock = {},
                 NodeLockHold portLock = {});
    ~HidrawHandle() override;
    HidrawHandle(const HidrawHandle&) = delete;
    HidrawHandle& operator=(const HidrawHandle&) = delete;

    bool GetAttributes(HidAttributes& out) override;
    bool GetCaps(HidCaps& out) override;
    TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) override;
    TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                        size_t& received) override;
    bool SetOutputReport(const uint8_t* data, size_t length) override;

private:
    bool CanRead() const;
    bool CanWrite() const;

    int m_fd;
    HidAccess m_access;
    HidAttributes m_attributes;
    HidCaps m_caps;
    bool m_filterByReportId;
    std::bitset<256> m_acceptedReportIds;
    NodeLockHold m_lock;
    NodeLockHold m_portLock;
};

}  // namespace irtouch
