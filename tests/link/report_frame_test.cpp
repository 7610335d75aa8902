/*
 * Checks the 64-byte report frame: BeginReport fills the body and writes a four-byte header, then
 * SealReport stores in byte 63 the low eight bits of a seeded sum over bytes 0 to 62.
 */
#include "link/report_frame.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

TEST(ComputeChecksum, WorkedExampleOfTheQuitCommand) {
    Report r{};
    BeginReport(r, 0x00, 0x51);
    // 0xAA + 5 + 0x4A + 0x57 + 0x51 = 0x1A1, which keeps 0xA1; the zero fill adds nothing.
    EXPECT_EQ(ComputeChecksum(r.data(), 63), 0xA1);
    SealReport(r);
    EXPECT_EQ(r[63], 0xA1);
}

TEST(ComputeChecksum, WrapsToTheLowEightBits) {
    Report r;
    BeginReport(r, 0xFF, 0x02);
    // 0xAA + 5 + 0x4A + 0x57 + 2 + 59 * 0xFF = 0x3C17 -> 0x17
    EXPECT_EQ(ComputeChecksum(r.data(), 63), 0x17);
}

TEST(ComputeChecksum, LengthZeroIsTheSeedAndLengthCountsOnlyThoseBytes) {
    const uint8_t bytes[] = {1, 2, 3, 0xFF};
    EXPECT_EQ(ComputeChecksum(bytes, 0), 0xAA);
    // Counting the fourth byte, 0xFF, would give 0xAF instead of 0xB0.
    EXPECT_EQ(ComputeChecksum(bytes, 3), 0xAA + 6);
}

TEST(BeginReport, FillsEveryByteThenWritesTheHeader) {
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        Report r;
        // 0x5A differs from both fills, so a byte BeginReport skipped would show.
        r.fill(0x5A);
        BeginReport(r, fill, 0x58);
        EXPECT_EQ(r[0], 5);
        EXPECT_EQ(r[1], 'J');
        EXPECT_EQ(r[2], 'W');
        EXPECT_EQ(r[3], 0x58);
        for (size_t i = 4; i < 64; ++i) ASSERT_EQ(r[i], fill) << "byte " << i;
    }
}

TEST(ReplyAcceptance, HeaderAndChecksumTests) {
    Report good;
    BeginReport(good, 0x00, 0x91);
    SealReport(good);
    EXPECT_TRUE(HasReplyHeader(good.data()));
    EXPECT_TRUE(HasValidChecksum(good.data()));

    Report badSum = good;
    badSum[63] ^= 1;
    EXPECT_TRUE(HasReplyHeader(badSum.data()));  // the viewer accepts it
    EXPECT_FALSE(HasValidChecksum(badSum.data()));  // the updater does not

    for (size_t byte : {0u, 1u, 2u}) {
        Report badHeader = good;
        badHeader[byte] ^= 0x10;
        // Sealing again makes the sum match the altered header, so HasValidChecksum can only fail
        // on the header itself.
        SealReport(badHeader);
        EXPECT_FALSE(HasReplyHeader(badHeader.data())) << byte;
        EXPECT_FALSE(HasValidChecksum(badHeader.data())) << byte;
    }
}

}  // namespace
}  // namespace irtouch
