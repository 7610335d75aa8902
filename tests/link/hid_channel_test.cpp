/*
 * Drives HidChannel, as viewer and as updater, against a fake platform, so no device is needed. A
 * test adds interfaces in the order they are to be enumerated, searches with Discover or
 * DiscoverByProduct, and then sends and reads reports whose outcomes it has queued on the
 * interface. Much of it turns on three things that can differ: what the search returns, whether
 * the channel counts as connected, and which handles are still open. The platform's record of
 * opens and written reports shows which handles were really used.
 */
#include "link/hid_channel.h"

#include <gtest/gtest.h>

#include "tests/support/fake_hid_platform.h"

namespace irtouch {
namespace {

using testing::FakeHidPlatform;
using testing::VendorCaps;

// platform is declared before channel because members are constructed in that order and the
// channel is built on the platform; it also outlives the channel on destruction. The registrar
// captures this, so a fixture must not be copied or moved while its channel is in use.
struct ChannelFixture {
    explicit ChannelFixture(ChannelKind kind = ChannelKind::Viewer) : channel(platform, kind) {
        channel.SetNotificationRegistrar([this] { ++registrations; });
    }
    FakeHidPlatform platform;
    HidChannel channel;
    int registrations = 0;
};

// Builds a report that serves as an outgoing command as well as a reply. The code ends up in byte
// 3 and the marker in byte 10, which lets a test tell two reports apart. The marker is set before
// SealReport so that the report is sealed with its final content.
Report MakeReply(uint8_t code, uint8_t marker) {
    Report r;
    BeginReport(r, 0x00, code);
    r[10] = marker;
    SealReport(r);
    return r;
}

TEST(Discover, ReservedProduct8888IsNeverOpened) {
    ChannelFixture f;
    f.platform.Add("reserved", 0x1AAD, 0x8888);
    // Nothing is registered for the reserved product either, so it is dropped before it counts as
    // a candidate.
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 0);
    EXPECT_FALSE(f.channel.connected());
    EXPECT_EQ(f.platform.DataOpens("reserved"), 0);
    EXPECT_EQ(f.registrations, 0);

    f.platform.Add("real", 0x1AAD, 0x000F);
    // The reserved interface still stands first in the list: it is passed over and does not end
    // the search.
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    EXPECT_EQ(f.channel.OpenedPath(), "real");
    EXPECT_EQ(f.platform.DataOpens("reserved"), 0);
}

// Apart from the reserved product, the vendor alone decides: a search for product 0x000F opens
// 0x1234 of the same vendor.
TEST(Discover, ProductIdIsNotMatchedOtherwise) {
    ChannelFixture f;
    f.platform.Add("other-product", 0x1AAD, 0x1234);
    f.platform.Add("other-vendor", 0x1FF7, 0x000F);
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    EXPECT_EQ(f.channel.OpenedPath(), "other-product");
}

TEST(Discover, ThirtyTwoByteCollectionIsForTheUpdaterOnly) {
    for (ChannelKind kind : {ChannelKind::Viewer, ChannelKind::Updater}) {
        ChannelFixture f(kind);
        f.platform.Add("small", 0x1AAD, 0x000F, VendorCaps(32));
        const uint16_t expected = kind == ChannelKind::Updater ? 1 : 0;
        EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), expected);
        // The count is 1 for the viewer too, although its search then refuses the collection.
        EXPECT_EQ(f.registrations, 1) << "the registration precedes the capability test";
    }
}

TEST(Discover, CapabilityTestNeedsEveryField) {
    struct Case {
        HidCaps caps;
        bool viewerPasses;
        bool updaterPasses;
    };
    // The caps are usage, usage page, input length and output length. Both programs take 64/64 and
    // only the updater takes 32/32. Mixed lengths such as 64/32 fail for both, as do 65/65,
    // another usage or another usage page.
    const Case cases[] = {
        {{1, 0xFF00, 64, 64}, true, true},    {{1, 0xFF00, 32, 32}, false, true},
        {{1, 0xFF00, 64, 32}, false, false},  {{1, 0xFF00, 65, 65}, false, false},
        {{2, 0xFF00, 64, 64}, false, false},  {{1, 0xFF01, 64, 64}, false, false},
        {{6, 0x0001, 9, 2}, false, false},
    };
    for (const Case& c : cases) {
        for (ChannelKind kind : {ChannelKind::Viewer, ChannelKind::Updater}) {
            ChannelFixture f(kind);
            f.platform.Add("p", 0x1AAD, 0x000F, c.caps);
            const bool passes = kind == ChannelKind::Viewer ? c.viewerPasses : c.updaterPasses;
            EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), passes ? 1 : 0)
                << c.caps.usage << "/" << c.caps.usagePage << " " << c.caps.inputReportByteLength
                << "/" << c.caps.outputReportByteLength;
        }
    }
}

TEST(Discover, CompositeDeviceRegistersPerCandidateAndOpensOnlyTheFirstPassing) {
    ChannelFixture f;
    f.platform.Add("keyboard", 0x1AAD, 0x000F, HidCaps{6, 0x0001, 9, 2});
    // The vendor does not match, so this interface is no candidate and adds nothing to the
    // registrations counted below.
    f.platform.Add("mouse-of-other-vendor", 0x046E, 0x0001, HidCaps{2, 0x0001, 5, 0});
    f.platform.Add("vendor-first", 0x1AAD, 0x000F);
    f.platform.Add("vendor-second", 0x1AAD, 0x000F);

    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    EXPECT_TRUE(f.channel.connected());
    EXPECT_EQ(f.registrations, 2);  // keyboard and vendor-first; the loop ends there
    EXPECT_EQ(f.channel.OpenedPath(), "vendor-first");
    EXPECT_EQ(f.platform.DataOpens("keyboard"), 0);
    EXPECT_EQ(f.platform.DataOpens("vendor-first"), 2);  // write and read handles
    // The search stops at the first interface that passes, so the second one must not appear among
    // the opens at all.
    for (const auto& [path, access] : f.platform.opens) EXPECT_NE(path, "vendor-second");
}

TEST(Discover, UnopenableInterfaceEndsTheSearchOnlyWhileConnected) {
    ChannelFixture f;
    f.platform.Add("first", 0x1AAD, 0x000F);
    ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);

    // An interface that cannot be opened now stands before the controller.
    f.platform.interfaces.insert(f.platform.interfaces.begin(), testing::FakeInterface{});
    f.platform.interfaces.front().path = "locked";
    f.platform.interfaces.front().queryOpens = false;

    // A result of 0 does not mean disconnected here: the search gave up at the locked interface
    // before reaching the controller, and the channel opened earlier is untouched. The write below
    // proves that its handles still work.
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 0);
    EXPECT_TRUE(f.channel.connected()) << "the earlier channel stays in use";
    EXPECT_EQ(f.channel.OpenedPath(), "first");
    EXPECT_TRUE(f.channel.WriteReport(MakeReply(0x11, 0), 1000));
    EXPECT_EQ(f.platform.Find("first")->written.size(), 1u);

    // Once the channel is broken, the same unopenable interface is simply passed over.
    f.platform.Find("first")->writeResults.push_back(TransferResult::TimedOut);
    // The queued time-out makes this write fail and clears connected, which is the only thing that
    // changes before the next search.
    EXPECT_FALSE(f.channel.WriteReport(MakeReply(0x11, 0), 1000));
    EXPECT_FALSE(f.channel.connected());
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    EXPECT_TRUE(f.channel.connected());
}

TEST(Discover, FailedSearchClearsConnectedAfterAnOpenedCandidate) {
    ChannelFixture f;
    f.platform.Add("first", 0x1AAD, 0x000F);
    ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    // No interface has this vendor, so the search runs to its end and clears connected. This
    // differs from a search that is cut short by an interface that cannot be opened.
    EXPECT_EQ(f.channel.Discover(0x1FF7, 0x0001), 0);
    EXPECT_FALSE(f.channel.connected());
}

TEST(Discover, DataHandleThatWillNotOpenKeepsConnectedAndSaysWhy) {
    ChannelFixture f;
    f.platform.Add("locked", 0x1AAD, 0x000F).dataOpenFailure = OpenFailure::AccessDenied;
    // The result of 1 says that a matching interface was found, not that reports can be sent to
    // it. A caller has to look at LastOpenFailure, or it learns of the trouble only when the first
    // write fails and clears connected.
    EXPECT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    EXPECT_TRUE(f.channel.connected());
    EXPECT_EQ(f.channel.LastOpenFailure(), OpenFailure::AccessDenied);
    EXPECT_FALSE(f.channel.WriteReport(MakeReply(0x11, 0), 1000));
    EXPECT_FALSE(f.channel.connected());
}

TEST(Discover, UpdaterRemembersTheArgumentsAndOpensFourHandles) {
    ChannelFixture f(ChannelKind::Updater);
    f.platform.Add("dfu", 0xDF51, 0x1234);
    EXPECT_EQ(f.channel.Discover(0xDF51, 0xDF51), 1);
    EXPECT_EQ(f.channel.RememberedVendorId(), 0xDF51);
    EXPECT_EQ(f.channel.RememberedProductId(), 0xDF51);  // the argument, not the attribute
    // The updater opens one data handle for each kind of access, against the two of the viewer.
    // The loop below adds up the comparisons, each counting as 0 or 1.
    EXPECT_EQ(f.platform.DataOpens("dfu"), 3);
    int writeOnly = 0, readWrite = 0, readOnly = 0;
    for (const auto& [path, access] : f.platform.opens) {
        writeOnly += access == HidAccess::Write;
        readWrite += access == HidAccess::ReadWrite;
        readOnly += access == HidAccess::Read;
    }
    EXPECT_EQ(writeOnly, 1);
    EXPECT_EQ(readWrite, 1);
    EXPECT_EQ(readOnly, 1);
}

TEST(DiscoverByProduct, AcceptsOnlyTheFamilyProducts) {
    ChannelFixture f(ChannelKind::Updater);
    f.platform.Add("a", 0x05AC, 0x8888);
    f.platform.Add("b", 0x05AC, 0x1234);
    // Unlike Discover, this search looks at the product: 0x8888 and 0x1234 are both refused
    // although the vendor matches.
    EXPECT_EQ(f.channel.DiscoverByProduct(0x05AC, 0xF6FF), 0);
    f.platform.Add("c", 0x05AC, 0xF8FF);
    // 0xF8FF is accepted although 0xF6FF was asked for, so the test is for membership in a family
    // and not for equality. The product remembered is still the one asked for.
    EXPECT_EQ(f.channel.DiscoverByProduct(0x05AC, 0xF6FF), 1);
    EXPECT_EQ(f.channel.OpenedPath(), "c");
    EXPECT_EQ(f.channel.RememberedProductId(), 0xF6FF);
    EXPECT_EQ(f.channel.Discover(0x05AC, 0xF6FF), 1) << "Discover keeps its own product rule";
}

TEST(ReadReport, TimeOutStillCopiesSixtyFourBytesStartingWithTheReportId) {
    ChannelFixture f;
    auto& i = f.platform.Add("p", 0x1AAD, 0x000F);
    ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    const Report first = MakeReply(0x91, 0x77);
    i.reads.push_back({TransferResult::Ok, first});

    Report out{};
    ASSERT_TRUE(f.channel.ReadReport(2000, out.data()));
    EXPECT_EQ(out, first);

    // The buffer is filled with values that neither report contains at those places, to show which
    // bytes the failed read writes. Byte 0 becomes 5 and the other 63 are those of the earlier
    // report, so only the return value tells a caller whether the content is new.
    out.fill(0xEE);
    out[0] = 0x99;
    EXPECT_FALSE(f.channel.ReadReport(2000, out.data()));  // nothing queued: time-out
    EXPECT_FALSE(f.channel.connected());
    EXPECT_EQ(out[0], 5);
    EXPECT_TRUE(std::equal(out.begin() + 1, out.end(), first.begin() + 1))
        << "the previous content is handed over";
    EXPECT_EQ(i.readTimeouts, (std::vector<int>{2000, 2000}));
}

TEST(Transfers, FailureClearsConnectedViewerKeepsHandlesUpdaterClosesThem) {
    for (ChannelKind kind : {ChannelKind::Viewer, ChannelKind::Updater}) {
        ChannelFixture f(kind);
        auto& i = f.platform.Add("p", 0x1AAD, 0x000F);
        ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
        // Only one result is queued, so it applies to the first write alone; the second goes
        // through if a handle is still open.
        i.writeResults = {TransferResult::TimedOut};
        EXPECT_FALSE(f.channel.WriteReport(MakeReply(0x11, 0), 1000));
        EXPECT_FALSE(f.channel.connected());

        // The viewer's handles stay: the next write goes out on them. The updater's are closed.
        const bool written = f.channel.WriteReport(MakeReply(0x11, 0), 1000);
        EXPECT_EQ(written, kind == ChannelKind::Viewer);
        // The write that timed out is not recorded as written. The viewer's count of 1 is
        // therefore the second write, and the updater's 0 shows that its second write never
        // reached the device.
        EXPECT_EQ(i.written.size(), kind == ChannelKind::Viewer ? 1u : 0u);
    }
}

TEST(Transfers, LostAndFailedReadsAreFailuresToo) {
    for (TransferResult r : {TransferResult::Lost, TransferResult::Failed}) {
        ChannelFixture f;
        auto& i = f.platform.Add("p", 0x1AAD, 0x000F);
        ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
        // Lost and Failed must have the same effect as a time-out: the read returns false and
        // connected is cleared.
        i.reads.push_back({r, Report{}});
        Report out;
        EXPECT_FALSE(f.channel.ReadReport(100, out.data()));
        EXPECT_FALSE(f.channel.connected());
    }
}

TEST(Transfers, WithoutAnyOpenChannelTheyFail) {
    ChannelFixture f;
    Report out;
    EXPECT_FALSE(f.channel.WriteReport(MakeReply(0x11, 0), 10));
    EXPECT_FALSE(f.channel.ReadReport(10, out.data()));
    // The report ID is put into the buffer even when there is no handle to read from.
    EXPECT_EQ(out[0], 5);
}

TEST(Transfers, ThirtyTwoByteControllerReceivesTheFirstThirtyTwoBytes) {
    ChannelFixture f(ChannelKind::Updater);
    auto& i = f.platform.Add("p", 0xDF51, 0xDF51, VendorCaps(32));
    ASSERT_EQ(f.channel.Discover(0xDF51, 0xDF51), 1);
    const Report r = MakeReply(0x10, 0x42);
    ASSERT_TRUE(f.channel.WriteReport(r, 800));
    ASSERT_EQ(i.written.size(), 1u);
    // The report is 64 bytes long, but this collection takes 32, so the second half is not sent.
    EXPECT_EQ(i.written[0], std::vector<uint8_t>(r.begin(), r.begin() + 32));
}

TEST(Transfers, ReportsWaitingBeforeACommandAreStaleAndDropped) {
    // A reply that came after its time-out is still queued when the next command goes out; it
    // must not be taken for that command's answer, in either program and either way of sending.
    for (ChannelKind kind : {ChannelKind::Viewer, ChannelKind::Updater}) {
        for (const bool viaSetOutputReport : {false, true}) {
            // Sending with SetOutputReport is tried for the updater only, which leaves three
            // combinations to run.
            if (viaSetOutputReport && kind == ChannelKind::Viewer) continue;
            ChannelFixture f(kind);
            auto& i = f.platform.Add("p", 0x1AAD, 0x000F);
            ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
            // These two are already queued when the command goes out, while the one in reads is
            // the answer that comes afterwards.
            i.waiting = {MakeReply(0x80, 1), MakeReply(0xD0, 2)};
            i.reads.push_back({TransferResult::Ok, MakeReply(0xD2, 3)});

            const uint8_t data[1] = {0x52};
            const bool sent = viaSetOutputReport ? f.channel.SetOutputReport(5, data, 1)
                                                 : f.channel.WriteReport(MakeReply(0x52, 0), 1000);
            ASSERT_TRUE(sent);
            ASSERT_EQ(i.dropped.size(), 2u);
            // The second report dropped carries marker 2, so the queue is emptied in the order of
            // arrival.
            EXPECT_EQ(i.dropped[1][10], 2);
            Report answer;
            ASSERT_TRUE(f.channel.ReadReport(2000, answer.data()));
            EXPECT_EQ(answer[3], 0xD2) << "the answer read is the one to this command";
            EXPECT_TRUE(f.channel.connected()) << "dropping is not a failed transfer";
        }
    }
}

TEST(SetOutputReport, BuildsIdPlusDataAndClosesOnlyTheWriteOnlyHandleOnFailure) {
    ChannelFixture f(ChannelKind::Updater);
    auto& i = f.platform.Add("p", 0x1AAD, 0x000F);
    ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    // The bytes not listed are zero. With the ID in front, the report has 1 + 17 = 18 bytes and
    // the data moves up by one place, so data[3] is found at index 4.
    const uint8_t data[17] = {7, 1, 2, 3};
    EXPECT_TRUE(f.channel.SetOutputReport(7, data, sizeof data));
    ASSERT_EQ(i.setOutputReports.size(), 1u);
    EXPECT_EQ(i.setOutputReports[0].size(), 18u);
    EXPECT_EQ(i.setOutputReports[0][0], 7);
    EXPECT_EQ(i.setOutputReports[0][1], 7);
    EXPECT_EQ(i.setOutputReports[0][4], 3);

    i.setOutputReportSucceeds = false;
    EXPECT_FALSE(f.channel.SetOutputReport(7, data, sizeof data));
    // The first failure closes the handle, so this call fails without reaching the device. The
    // count stays at 2: one report that succeeded and one that failed.
    EXPECT_FALSE(f.channel.SetOutputReport(7, data, sizeof data));
    EXPECT_EQ(i.setOutputReports.size(), 2u) << "the write-only handle was closed";
    // WriteReport goes out on another handle, and a failed SetOutputReport does not clear
    // connected, unlike a failed write or read.
    EXPECT_TRUE(f.channel.WriteReport(MakeReply(0x10, 0), 800)) << "the others stay open";
    EXPECT_TRUE(f.channel.connected());

    std::vector<uint8_t> tooLong(1024);
    EXPECT_FALSE(f.channel.SetOutputReport(7, tooLong.data(), tooLong.size()));
}

TEST(CloseAll, LeavesNothingToTransferOn) {
    ChannelFixture f(ChannelKind::Updater);
    f.platform.Add("p", 0x1AAD, 0x000F);
    ASSERT_EQ(f.channel.Discover(0x1AAD, 0x000F), 1);
    f.channel.CloseAll();
    const uint8_t data[1] = {0};
    // SetOutputReport and WriteReport use different handles, so both are tried to show that
    // neither was left open.
    EXPECT_FALSE(f.channel.SetOutputReport(7, data, 1));
    EXPECT_FALSE(f.channel.WriteReport(MakeReply(0x10, 0), 800));
}

}  // namespace
}  // namespace irtouch
