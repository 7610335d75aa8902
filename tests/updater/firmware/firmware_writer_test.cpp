// Written firmware files read back as the updater reads any file: the header's fields, an image
// equal to the body, and both check bytes right, also for bodies longer than a 16-bit count.

#include "updater/firmware/firmware_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/firmware_file.h"
#include "updater/firmware/firmware_header.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

// Takes each file the whole way: built in memory, written to disk, then loaded by the updater's
// own loader, which refuses it if either check byte is wrong. The last two lengths exceed 65535,
// so their 16-bit counts wrap: 70000 becomes 4464 and 92000 becomes 26464. The writer has to sum
// the body over the same wrapped count as the parser.
TEST(FirmwareWriter, WrittenFilesLoadWithTheirHeaderAndImage) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{4096}, std::size_t{70000},
                                     std::size_t{92000}}) {
        FirmwareFileFields fields;
        fields.usbVid = 0xDF53;
        fields.usbPid = 0x1234;
        fields.body = SampleImage(length);
        const irtouch::test::TempFolder folder;
        const std::string path = folder.File("writer.rom");
        std::string error;
        ASSERT_TRUE(WriteFileBytes(path, MakeFirmwareFile(fields), error)) << error;

        testing::FakeHidPlatform platform;
        HidChannel channel(platform, ChannelKind::Updater);
        testing::RecordingMessages messages;
        UpdaterContext context(channel, messages);
        context.state.m_filePath = path;
        EXPECT_TRUE(LoadFirmwareImage(context)) << length;
        // The load is over and the file no longer needed; removing it here comes before the
        // assertion that may end the test early.
        std::remove(path.c_str());
        ASSERT_EQ(messages.shown.size(), 1u) << length;
        // The first 78 characters end just before the version's value, so this compares the title
        // and both ids only.
        EXPECT_EQ(messages.shown[0].text.substr(0, 78),
                  "Firmware Info:\n\nFirmware USB_VID: 0xDF53\nFirmware USB_PID: 0x1234\n"
                  "Firmware Ver");
        // The compile time is not set above, so this is the default that the fields start with.
        EXPECT_NE(messages.shown[0].text.find("Compile time: 2024-05-17 09:30:00"),
                  std::string::npos);
        EXPECT_EQ(context.state.m_imageLength, length);
        EXPECT_TRUE(std::equal(fields.body.begin(), fields.body.end(), context.image.area.begin()));
    }
}

// Every field gets a value of its own, so two fields swapped between writer and reader cannot
// cancel out unseen.
TEST(FirmwareWriter, EveryFieldReadsBackAsWritten) {
    FirmwareFileFields fields;
    fields.usbVid = 0x1112;
    fields.usbPid = 0x1314;
    fields.productModel = 0x21222324;
    fields.productType = 0x25262728;
    fields.productSeries = 0x292A2B2C;
    fields.productInterface = 0x2D2E2F30;
    fields.flashStart = 0x31323334;
    fields.flashLength = 0x35363738;
    fields.flashPageLength = 0x393A3B3C;
    fields.appStart = 0x41424344;
    fields.appLength = 0x45464748;
    fields.compileTime = {1, 2, 3, 4, 5, 6};
    fields.body = SampleImage(10);
    const std::vector<uint8_t> file = MakeFirmwareFile(fields);
    ASSERT_EQ(file.size(), 1034u);
    const FirmwareHeader h = ParseFirmwareHeader(std::span(file).first<kFirmwareHeaderSize>());
    // The values follow the header's order, not that of the assignments above: the product id
    // comes before the vendor id, and type, series and interface come after the application's
    // length. The check bytes are computed afresh, the header's over 1022 bytes so that it leaves
    // out both check bytes.
    const FirmwareHeader expected{kHeaderMarker, 1024, 0x21222324, 0x1314, 0x1112, 0x31323334,
                                  0x35363738, 0x393A3B3C, 0x41424344, 0x45464748, 0x25262728,
                                  0x292A2B2C, 0x2D2E2F30, {1, 2, 3, 4, 5, 6},
                                  ComputeChecksum(file.data(), 1022),
                                  ComputeChecksum(fields.body.data(), 10)};
    EXPECT_EQ(h, expected);
}

TEST(FirmwareWriter, SampleImagesDifferFromBlockToBlock) {
    const std::vector<uint8_t> image = SampleImage(4096);
    EXPECT_EQ(image, SampleImage(4096)) << "the same on every run";
    // Compares the first 1024-byte block with those at 1024, 2048 and 3072. If blocks were equal,
    // an image with one block written in another's place would look right.
    for (std::size_t block = 1; block < 4; ++block)
        EXPECT_FALSE(std::equal(image.begin(), image.begin() + 1024,
                                image.begin() + static_cast<std::ptrdiff_t>(block * 1024)));
}

}  // namespace
}  // namespace irtouch
