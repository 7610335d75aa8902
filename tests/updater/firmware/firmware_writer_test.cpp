// Written firmware files read back as the updater reads any file: the header's fields, an image
// equal to the body, and both check bytes right, also for bodies longer than a 16-bit count.

#include "updater/firmware/firmware_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/fake_hid_platform.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/firmware_file.h"

namespace irtouch {
namespace {

TEST(FirmwareWriter, WrittenFilesLoadWithTheirHeaderAndImage) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{4096}, std::size_t{70000},
                                     std::size_t{92000}}) {
        FirmwareFileFields fields;
        fields.usbVid = 0xDF53;
        fields.usbPid = 0x1234;
        fields.body = SampleImage(length);
        const std::string path = std::string(::testing::TempDir()) + "writer" +
                                 std::to_string(::getpid()) + ".rom";
        std::string error;
        ASSERT_TRUE(WriteFileBytes(path, MakeFirmwareFile(fields), error)) << error;

        testing::FakeHidPlatform platform;
        HidChannel channel(platform, ChannelKind::Updater);
        testing::RecordingMessages messages;
        UpdaterContext context(channel, messages);
        context.state.m_filePath = path;
        EXPECT_TRUE(LoadFirmwareImage(context)) << length;
        std::remove(path.c_str());
        ASSERT_EQ(messages.shown.size(), 1u) << length;
        EXPECT_EQ(messages.shown[0].text.substr(0, 78),
                  "Firmware Info:\n\nFirmware USB_VID: 0xDF53\nFirmware USB_PID: 0x1234\n"
                  "Firmware Ver");
        EXPECT_NE(messages.shown[0].text.find("Compile time: 2024-05-17 09:30:00"),
                  std::string::npos);
        EXPECT_EQ(context.state.m_imageLength, length);
        EXPECT_TRUE(std::equal(fields.body.begin(), fields.body.end(), context.image.area.begin()));
    }
}

TEST(FirmwareWriter, SampleImagesDifferFromBlockToBlock) {
    const std::vector<uint8_t> image = SampleImage(4096);
    EXPECT_EQ(image, SampleImage(4096)) << "the same on every run";
    for (std::size_t block = 1; block < 4; ++block)
        EXPECT_FALSE(std::equal(image.begin(), image.begin() + 1024,
                                image.begin() + static_cast<std::ptrdiff_t>(block * 1024)));
}

}  // namespace
}  // namespace irtouch
