// Firmware files: which load, which are refused with which message, what the image area and the
// header hold afterwards, the information text, the name test and the id match.

#include "updater/firmware/firmware_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A header file with `bodyLength` body bytes of a pattern, both check bytes right.
Bytes HeaderFile(std::size_t bodyLength, uint16_t headerLength = 1024) {
    Bytes file(1024 + bodyLength);
    uint32_t noise = 12345;  // no period that a 16-bit count could hide
    for (uint8_t& b : file) {
        noise = noise * 1103515245u + 12345u;
        b = static_cast<uint8_t>(noise >> 16);
    }
    Put16(file, 68, 0x0200);
    Put16(file, 70, headerLength);
    file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(headerLength - 2));
    file[1023] = ComputeChecksum(file.data() + 1024, static_cast<uint16_t>(bodyLength));
    return file;
}

Bytes PlainFile(std::size_t size) {
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i % 251);
    return file;
}

struct Rig {
    Rig() { context.refreshPath = [this] { ++pathRefreshes; }; }
    std::string Write(const Bytes& bytes, const char* name = "image.rom") {
        const std::string path = std::string(::testing::TempDir()) + std::to_string(::getpid()) +
                                 "-" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
        return path;
    }
    ~Rig() {
        for (const auto& f : files) std::remove(f.c_str());
    }
    bool ImageEmpty() const {
        for (uint8_t b : context.image.area)
            if (b != 0xFF) return false;
        for (uint8_t b : context.image.header)
            if (b != 0) return false;
        return context.state.m_imageLength == 0;
    }

    testing::FakeHidPlatform platform;
    HidChannel channel{platform, ChannelKind::Updater};
    testing::RecordingMessages messages;
    UpdaterContext context{channel, messages};
    std::vector<std::string> files;
    int pathRefreshes = 0;
};

TEST(LoadFirmwareImage, FilesThatLoadAndFilesThatAreRefused) {
    Bytes spoiltHeader = HeaderFile(100);
    spoiltHeader[500] ^= 1;
    Bytes spoiltBody = HeaderFile(100);
    spoiltBody[1024 + 50] ^= 1;
    Bytes headerLengthTwo = HeaderFile(100, 2);
    Bytes shortWithMarker(600);
    Put16(shortWithMarker, 68, 0x0200);
    // A body of 70000 bytes is checked over its first 4464 bytes (the count is 16 bits); its
    // check byte over all 70000 bytes would differ.
    Bytes longBody = HeaderFile(70000);
    Bytes longBodyFullSum = longBody;
    uint8_t fullSum = 0xAA;
    for (std::size_t i = 1024; i < longBody.size(); ++i) fullSum += longBody[i];
    longBodyFullSum[1023] = fullSum;
    ASSERT_NE(longBodyFullSum[1023], longBody[1023]);

    struct Case {
        const char* what;
        Bytes file;
        bool loads;
        uint32_t imageLength;
        std::string_view message;  // empty: none, or the information box
    };
    const Case cases[] = {
        {"empty", {}, false, 0, kTextOpenFileFailed},
        {"one byte", PlainFile(1), true, 1, {}},
        {"one byte short of the area", PlainFile(102399), true, 102399, {}},
        {"as large as the area", PlainFile(102400), false, 0, kTextOpenFileFailed},
        {"header and body", HeaderFile(100), true, 100, "Firmware Info:"},
        {"header length 2 checks nothing", headerLengthTwo, true, 100, "Firmware Info:"},
        {"header only", HeaderFile(0), true, 0, "Firmware Info:"},
        {"70000-byte body", longBody, true, 70000, "Firmware Info:"},
        {"70000-byte body summed in full", longBodyFullSum, false, 0, kTextCheckFailed},
        {"spoilt header", spoiltHeader, false, 0, kTextCheckFailed},
        {"spoilt body", spoiltBody, false, 0, kTextCheckFailed},
        {"shorter than a header, with the marker", shortWithMarker, false, 0, kTextCheckFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.context.state.m_filePath = rig.Write(c.file);
        EXPECT_EQ(LoadFirmwareImage(rig.context), c.loads);
        EXPECT_EQ(rig.context.state.m_imageLength, c.imageLength);
        if (c.message.empty()) {
            EXPECT_TRUE(rig.messages.shown.empty());
        } else {
            ASSERT_EQ(rig.messages.shown.size(), 1u);
            EXPECT_EQ(rig.messages.shown[0].text.rfind(c.message, 0), 0u)
                << rig.messages.shown[0].text;
            EXPECT_EQ(rig.messages.shown[0].caption, c.loads ? ":)" : ":(");
        }
        if (!c.loads) {
            EXPECT_TRUE(rig.ImageEmpty());
            continue;
        }
        const bool header = c.file.size() >= 1024 && c.file[68] == 0 && c.file[69] == 2;
        const std::size_t offset = header ? 1024 : 0;
        EXPECT_TRUE(std::equal(c.file.begin() + static_cast<long>(offset), c.file.end(),
                               rig.context.image.area.begin()));
        EXPECT_TRUE(std::all_of(rig.context.image.area.begin() + c.imageLength,
                                rig.context.image.area.end(), [](uint8_t b) { return b == 0xFF; }))
            << "past the image the area reads 0xFF";
        EXPECT_EQ(rig.context.image.header[68], header ? 0x00 : 0);
        EXPECT_EQ(rig.context.image.header[69], header ? 0x02 : 0);
    }
}

TEST(LoadFirmwareImage, HeaderLengthsThatWouldSumOutsideTheHeaderAreRefused) {
    for (uint16_t headerLength : {0, 1, 1025, 0xFFFF}) {
        SCOPED_TRACE(headerLength);
        Rig rig;
        Bytes file = HeaderFile(70000);  // long enough for every count below
        Put16(file, 70, headerLength);
        // A check byte that a wrapped or overlong count would have produced, so only the
        // length test refuses the file.
        file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(headerLength - 2));
        rig.context.state.m_filePath = rig.Write(file);
        EXPECT_FALSE(LoadFirmwareImage(rig.context));
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(kTextCheckFailed)});
        EXPECT_EQ(rig.messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(rig.ImageEmpty());
    }
}

TEST(LoadFirmwareImage, AFailedLoadAfterAGoodOneLeavesAnEmptyImage) {
    Rig rig;
    rig.context.state.m_filePath = rig.Write(PlainFile(5000));
    ASSERT_TRUE(LoadFirmwareImage(rig.context));
    rig.context.state.m_filePath = rig.Write(PlainFile(102400), "big.rom");
    rig.context.state.m_busy = 1;
    rig.context.state.m_blockCount = 7;
    EXPECT_FALSE(LoadFirmwareImage(rig.context));
    EXPECT_TRUE(rig.ImageEmpty());
    EXPECT_EQ(rig.context.state.m_blockCount, 0) << "the plan is cleared";
    EXPECT_EQ(rig.context.state.m_busy, 0);
}

TEST(LoadFirmwareImage, MissingPathOrUnreadableFileSaysWhat) {
    Rig rig;
    EXPECT_FALSE(LoadFirmwareImage(rig.context));
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{"The file path is unavailable!"});
    EXPECT_EQ(rig.context.state.m_filePath, "Please open your firmware file......");
    EXPECT_EQ(rig.pathRefreshes, 1);

    const std::string missing = std::string(::testing::TempDir()) + "no-such-dir/image.rom";
    const std::string directory = ::testing::TempDir();
    for (const std::string& path : {missing, directory}) {
        Rig r;
        r.context.state.m_filePath = path;
        EXPECT_FALSE(LoadFirmwareImage(r.context));
        ASSERT_EQ(r.messages.shown.size(), 1u);
        const std::string& text = r.messages.shown[0].text;
        EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(path == missing ? "No such file" : "Is a directory"),
                  std::string::npos)
            << text;
        EXPECT_EQ(r.messages.shown[0].caption, ":(");
        EXPECT_TRUE(r.ImageEmpty());
    }
}

TEST(FirmwareInfoText, ShowsEveryFieldInItsFormat) {
    Bytes file = HeaderFile(10);
    Put16(file, 82, 0x1AAD);    // vid
    Put16(file, 80, 0x000F);    // pid
    Put32(file, 72, 0x12);      // model
    Put32(file, 96, 0x08000000);
    Put32(file, 104, 0x20000);
    Put32(file, 108, 0x800);
    Put32(file, 124, 0x08004000);
    Put32(file, 132, 0x18000);
    Put32(file, 168, 0xA);
    Put32(file, 172, 0x1B);
    Put32(file, 180, 0x3);
    const uint32_t time[6] = {2024, 3, 7, 9, 5, 0};
    for (int i = 0; i < 6; ++i) Put32(file, 264 + 4 * i, time[i]);
    EXPECT_EQ(FirmwareInfoText(ParseFirmwareHeader(file.data())),
              "Firmware Info:\n\nFirmware USB_VID: 0x1AAD\nFirmware USB_PID: 0x000F\n"
              "Firmware Ver: 0x0200\nCompile time: 2024-03-07 09:05:00\n\n"
              "Prodcut Type: 0x0A\nProdcut Series: 0x1B\nProdcut Model: 0x12\n"
              "Prodcut Interface: 0x03\n\nMCU FLASH Start: 0x08000000\n"
              "MCU FLASH Length: 0x00020000\nMCU FLASH Page Length: 0x00000800\n"
              "MCU APP Start: 0x08004000\nMCU APP Length: 0x00018000\n");
}

TEST(IsFirmwareFileName, EndingsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/b/FIRMWARE.ROM", true}, {"x.TpRoM", true},   {"x.rom", true},
        {"x.tprom", true},           {".rom", true},      {"x.rom.bak", false},
        {"x.bin", false},            {"xrom", false},     {"x.trom", false},
        {"", false},                 {"x.ro", false},     {"x.prom", false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(IsFirmwareFileName(MakeFileNameBuffer(name)), accepted) << name;
}

TEST(CheckImageMatchesDevice, ComparesTheRememberedIdsNotTheDevicesOwn) {
    struct Case {
        const char* what;
        bool header;
        uint16_t vid, pid;
        bool passes;
        std::string_view message;
    };
    const Case cases[] = {
        {"no header", false, 0, 0, true, {}},
        {"ids of the last discovery", true, 0xDF51, 0xDF51, true, kTextCheckOk},
        {"device's own product id", true, 0xDF51, 0x1234, false, kTextIdsMismatch},
        {"other vendor", true, 0x1AAD, 0xDF51, false, kTextIdsMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.platform.Add("dfu", 0xDF51, 0x1234);  // the product id the device reports
        ASSERT_EQ(rig.channel.Discover(0xDF51, 0xDF51), 1);
        Bytes file = c.header ? HeaderFile(10) : PlainFile(10);
        if (c.header) {
            Put16(file, 82, c.vid);
            Put16(file, 80, c.pid);
            file[1022] = ComputeChecksum(file.data(), 1022);
        }
        rig.context.state.m_filePath = rig.Write(file);
        ASSERT_TRUE(LoadFirmwareImage(rig.context));
        rig.messages.shown.clear();
        EXPECT_EQ(CheckImageMatchesDevice(rig.context), c.passes);
        if (c.message.empty()) {
            EXPECT_TRUE(rig.messages.shown.empty());
        } else {
            ASSERT_EQ(rig.messages.shown.size(), 1u);
            EXPECT_EQ(rig.messages.shown[0].text, c.message);
            EXPECT_EQ(rig.messages.shown[0].caption, c.passes ? ":)" : ":(");
            EXPECT_EQ(rig.messages.shown[0].icon,
                      c.passes ? MessageIcon::Information : MessageIcon::Warning);
        }
    }
    EXPECT_NE(kTextIdsMismatch.find("matched\xEF\xBC\x8CPlease"), std::string_view::npos)
        << "the full-width comma";
}

TEST(DropFirmwareFiles, OneFirmwareFileIsLoadedOthersAreRefused) {
    Rig rig;
    const std::string good = rig.Write(PlainFile(300), "a.TPROM");
    const std::string other = rig.Write(PlainFile(300), "a.bin");
    const std::string big = rig.Write(PlainFile(102400), "big.rom");
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> messages;
        uint8_t ready;
        std::string path;
    };
    const Case cases[] = {
        {{good, good}, {"The file size is not correct!!!"}, 0, "before"},
        {{}, {"The file size is not correct!!!"}, 0, "before"},
        {{other}, {"Not found the download file!!!"}, 0, "before"},
        {{big}, {std::string(kTextOpenFileFailed)}, 0, std::string(kTextPathPrompt)},
        {{good}, {}, 1, good},
    };
    for (const Case& c : cases) {
        Rig r;
        r.context.state.m_filePath = "before";
        DropFirmwareFiles(r.context, c.names);
        EXPECT_EQ(r.messages.Texts(), c.messages);
        EXPECT_EQ(r.context.state.m_fileReady, c.ready);
        EXPECT_EQ(r.context.state.m_filePath, c.path);
    }
}

}  // namespace
}  // namespace irtouch
