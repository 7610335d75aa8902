// Transfers of the hidraw backend through a pseudo-terminal standing in for the node, with the
// test playing the device: reports pass intact, time-outs wait as long as asked, an unplugged
// device is told apart from a silent one, and a shared node hands each collection its own reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/report_descriptors.h"
#include "tests/platform/linux/fixture_tree.h"
#include "platform/linux/hidraw_platform.h"
#include "tests/platform/linux/pty_device.h"

namespace irtouch {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr size_t kReportLength = 64;
constexpr int kGenerousMs = 2000;

// A full-length report: its id, then bytes counting up from `first`.
Bytes MakeReport(uint8_t reportId, uint8_t first) {
    Bytes report(kReportLength);
    report[0] = reportId;
    for (size_t i = 1; i < report.size(); ++i) report[i] = static_cast<uint8_t>(first + i);
    return report;
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HidrawTransferTest : public testing::Test {
protected:
    void SetUp() override {
        if (!m_device.IsOpen()) GTEST_SKIP() << "no pseudo-terminal available";
    }

    // Presents the device as node hidraw0 with the given descriptor and opens `interface`.
    std::unique_ptr<HidHandle> Open(const Bytes& descriptor, HidAccess access,
                                    const std::string& interface = "hidraw0") {
        m_tree.AddEntry("hidraw0", 0x5A5A, 0x0042, descriptor);
        m_tree.AddNodeLink("hidraw0", m_device.TerminalPath());
        OpenResult opened = m_platform.Open(m_tree.DevRoot() + "/" + interface, access);
        EXPECT_NE(opened.handle, nullptr) << opened.detail;
        return std::move(opened.handle);
    }

    test::FixtureTree m_tree;
    test::PtyDevice m_device;
    HidrawPlatform m_platform{m_tree.SysRoot(), m_tree.DevRoot(), m_tree.LockRoot()};
};

TEST_F(HidrawTransferTest, WrittenReportArrivesIntact) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::ReadWrite);
    ASSERT_NE(handle, nullptr);
    // A data handle still answers from what sysfs said at open.
    HidCaps caps;
    ASSERT_TRUE(handle->GetCaps(caps));
    EXPECT_EQ(caps.outputReportByteLength, kReportLength);

    const Bytes report = MakeReport(5, 0x10);
    ASSERT_EQ(handle->Write(report.data(), report.size(), kGenerousMs), TransferResult::Ok);
    EXPECT_EQ(m_device.Receive(kReportLength, kGenerousMs), report);
}

TEST_F(HidrawTransferTest, DeviceReportIsReadIntactAndNothingPastIt) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    const Bytes report = MakeReport(5, 0x40);
    ASSERT_TRUE(m_device.Send(report));

    Bytes buffer(kReportLength + 36, 0xEE);
    size_t received = 0;
    ASSERT_EQ(handle->Read(buffer.data(), buffer.size(), kGenerousMs, received),
              TransferResult::Ok);
    ASSERT_EQ(received, kReportLength);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kReportLength), report);
    EXPECT_EQ(Bytes(buffer.begin() + kReportLength, buffer.end()), Bytes(36, 0xEE));
}

TEST_F(HidrawTransferTest, ReadWithNothingToReadTimesOut) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    constexpr int kTimeoutMs = 150;
    Bytes buffer(kReportLength, 0xEE);
    size_t received = 7;

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(handle->Read(buffer.data(), buffer.size(), kTimeoutMs, received),
              TransferResult::TimedOut);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, kTimeoutMs);
    EXPECT_LT(elapsed, kTimeoutMs + kGenerousMs);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(buffer, Bytes(kReportLength, 0xEE));
}

TEST_F(HidrawTransferTest, WriteToDeviceThatTakesNothingTimesOut) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::Write);
    ASSERT_NE(handle, nullptr);
    m_device.FillTowardsDevice();
    constexpr int kTimeoutMs = 100;
    const Bytes report = MakeReport(5, 0);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(handle->Write(report.data(), report.size(), kTimeoutMs), TransferResult::TimedOut);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, kTimeoutMs);
    EXPECT_LT(elapsed, kTimeoutMs + kGenerousMs);
}

TEST_F(HidrawTransferTest, UnpluggedDeviceIsLostNotTimedOut) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::ReadWrite);
    ASSERT_NE(handle, nullptr);
    m_device.Unplug();

    Bytes buffer(kReportLength, 0xEE);
    size_t received = 7;
    EXPECT_EQ(handle->Read(buffer.data(), buffer.size(), 200, received), TransferResult::Lost);
    EXPECT_EQ(received, 0u);
    const Bytes report = MakeReport(5, 0);
    EXPECT_EQ(handle->Write(report.data(), report.size(), 200), TransferResult::Lost);
}

TEST_F(HidrawTransferTest, ReadWaitingWhenTheDeviceGoesEndsAsLost) {
    const auto handle = Open(test::kControllerDescriptor, HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    constexpr int kTimeoutMs = 20000;
    TransferResult result = TransferResult::Ok;
    long long elapsed = 0;
    std::thread reader([&] {
        Bytes buffer(kReportLength);
        size_t received = 0;
        const Clock::time_point start = Clock::now();
        result = handle->Read(buffer.data(), buffer.size(), kTimeoutMs, received);
        elapsed = MillisecondsSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_device.Unplug();
    reader.join();
    EXPECT_EQ(result, TransferResult::Lost);
    EXPECT_LT(elapsed, kTimeoutMs);
}

TEST_F(HidrawTransferTest, SharedNodeDropsReportsOfOtherCollections) {
    // The vendor interface (report id 5) is the second collection of the node; the keyboard's
    // reports (report id 1) arrive on the same node.
    const auto handle = Open(test::kCompositeDescriptor, HidAccess::Read, "hidraw0&col02");
    ASSERT_NE(handle, nullptr);
    const Bytes ours = MakeReport(5, 0x20);
    ASSERT_TRUE(m_device.Send(MakeReport(1, 0x90)));
    ASSERT_TRUE(m_device.Send(ours));

    Bytes buffer(kReportLength, 0xEE);
    size_t received = 0;
    ASSERT_EQ(handle->Read(buffer.data(), buffer.size(), kGenerousMs, received),
              TransferResult::Ok);
    EXPECT_EQ(received, kReportLength);
    EXPECT_EQ(buffer, ours);

    // With only another collection's report queued, the read waits out its time-out and the
    // dropped report leaves no trace in the caller's buffer.
    ASSERT_TRUE(m_device.Send(MakeReport(1, 0x90)));
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(handle->Read(buffer.data(), buffer.size(), 150, received), TransferResult::TimedOut);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(buffer, Bytes(kReportLength, 0xEE));
}

TEST_F(HidrawTransferTest, TransfersTheHandleCannotMakeFail) {
    m_tree.AddEntry("hidraw0", 0x5A5A, 0x0042, test::kControllerDescriptor);
    m_tree.AddNodeLink("hidraw0", m_device.TerminalPath());
    const std::string path = m_tree.DevRoot() + "/hidraw0";
    const auto readOnly = m_platform.Open(path, HidAccess::Read).handle;
    const auto writeOnly = m_platform.Open(path, HidAccess::Write).handle;
    const auto readWrite = m_platform.Open(path, HidAccess::ReadWrite).handle;
    ASSERT_TRUE(readOnly && writeOnly && readWrite);

    const Bytes report = MakeReport(5, 0);
    Bytes buffer(kReportLength);
    size_t received = 7;
    EXPECT_EQ(readOnly->Write(report.data(), report.size(), 10), TransferResult::Failed);
    EXPECT_FALSE(readOnly->SetOutputReport(report.data(), report.size()));
    EXPECT_EQ(writeOnly->Read(buffer.data(), buffer.size(), 10, received), TransferResult::Failed);
    EXPECT_EQ(received, 0u);
    // Bad arguments are refused before anything reaches the node.
    EXPECT_EQ(readWrite->Write(report.data(), 0, 10), TransferResult::Failed);
    EXPECT_EQ(readWrite->Write(report.data(), report.size(), -1), TransferResult::Failed);
    EXPECT_EQ(readWrite->Read(buffer.data(), 0, 10, received), TransferResult::Failed);
    // The output-report request is not one a terminal knows, so it fails like any refused one.
    EXPECT_FALSE(readWrite->SetOutputReport(report.data(), report.size()));
    EXPECT_TRUE(m_device.Receive(1, 50).empty());
}

}  // namespace
}  // namespace irtouch
