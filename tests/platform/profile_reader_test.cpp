#include "platform/profile_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"

namespace irtouch {
namespace {

TEST(ProfileFile, SectionsKeysAndNumbersAsTheProfileReaderHasThem) {
    const ProfileFile file = ProfileFile::FromText(
        "; settings\r\n"
        "[Other]\r\nUSB_VID=111\r\n"
        "[ usb_vid_pid ]\r\n"
        "  usb_vid = 0x1aad  \r\n"
        "USB_PID=15 units\r\n"
        "HEX_ONLY=0x\r\n"
        "WORD=abc\r\n"
        "NEGATIVE=-5\r\n"
        "BIG=70000\r\n"
        "# comment=9\r\n");
    const std::pair<const char*, uint32_t> cases[] = {
        {"USB_VID", 0x1AAD}, {"USB_PID", 15},  {"HEX_ONLY", 0}, {"WORD", 0},
        {"NEGATIVE", 0},     {"BIG", 70000},   {"MISSING", 42}, {"# comment", 42},
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(file.GetInt("USB_VID_PID", key, 42), value) << key;
    EXPECT_EQ(file.GetInt("Other", "usb_vid", 0), 111u);
    EXPECT_EQ(file.GetInt("Missing", "USB_VID", 7), 7u);
    EXPECT_FALSE(ProfileFile::Open("/nonexistent/oviktouch.ini").has_value());
}

// A profile is read from a regular file only; anything else counts as no profile, as a missing
// file does, and a named pipe in its place is not waited on for a writer.
TEST(ProfileFile, OpensARegularFileOnlyAndNeverWaits) {
    const test::TempFolder folder;
    const std::string file = folder.File("oviktouch.ini");
    std::ofstream(file) << "[USB_VID_PID]\nUSB_VID=0x1AAD\n";
    const std::string fifo = folder.File("pipe.ini");
    if (!test::MakeNamedPipe(fifo)) GTEST_SKIP() << "this system has no named pipes";
    const std::optional<ProfileFile> read = ProfileFile::Open(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->GetInt("USB_VID_PID", "USB_VID", 0), 0x1AADu);
    for (const std::string& absent : {fifo, folder.Path()})
        EXPECT_FALSE(ProfileFile::Open(absent).has_value()) << absent;
}

}  // namespace
}  // namespace irtouch
