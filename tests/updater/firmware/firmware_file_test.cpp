// Loading firmware files into the updater: the messages and state of each outcome, what the
// image area and the header hold afterwards, unreadable files, the name test and the id match.
// What the bytes mean is the parser's and is tested on its own.

#include "updater/firmware/firmware_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/updater/firmware/firmware_file_fixtures.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/firmware_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"

namespace irtouch {
namespace {

using testing::Bytes;
using testing::HeaderFile;
using testing::PlainFile;
using testing::Put16;

// One updater context over a fake platform, with its messages recorded and a temporary folder of
// its own. Every case builds a fresh one, so neither state nor messages carry over from case to
// case. The constructor's lambda captures this, so a Rig has to stay where it was built: in a copy
// or a moved one the callback would still count in the old object.
struct Rig {
    Rig() { context.refreshPath = [this] { ++pathRefreshes; }; }
    std::string Write(const Bytes& bytes, const char* name = "image.rom") {
        const std::string path = folder.File(name);
        // The stream is a temporary that ends with this statement, which flushes and closes the
        // file before the path is handed out. A named stream would still be open at the return.
        // Binary mode keeps bytes that look like line ends unchanged.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The state a refused load must leave: 0xFF throughout the area, zeros throughout the header,
    // and length 0. The three are tested together because a leftover in one of them would not show
    // in the others.
    bool ImageEmpty() const {
        for (uint8_t b : context.image.area)
            if (b != 0xFF) return false;
        for (uint8_t b : context.image.header)
            if (b != 0) return false;
        return context.state.m_imageLength == 0;
    }

    // Members are built in the order of declaration: the channel takes the platform, and the
    // context takes the channel and the messages, so each must stand below what it refers to.
    testing::FakeHidPlatform platform;
    HidChannel channel{platform, ChannelKind::Updater};
    testing::RecordingMessages messages;
    UpdaterContext context{channel, messages};
    irtouch::test::TempFolder folder;
    int pathRefreshes = 0;
};

// One case of each outcome, and the size limits, which the file reader tests before reading as
// well as the parser after it. Each is loaded from a file and from the same bytes in hand, over
// an image and a plan left by an earlier load: both ways give the same result, messages, image
// and state.
TEST(LoadFirmwareImage, FilesAndBytesLoadAlikeWithTheirMessagesAndState) {
    Bytes spoiltBody = HeaderFile(100);
    // Flips one bit of body byte 50, which moves the body's sum by one so that byte 1023 no longer
    // fits. The header's sum covers bytes 0 to 1021 and stays right, so only the body check can
    // refuse this file.
    spoiltBody[1024 + 50] ^= 1;
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
        std::string_view message;  // empty: none; else the start of the one box shown
        MessageIcon icon;
        bool plan;  // the earlier plan is kept
    };
    const Case cases[] = {
        {"empty", {}, false, kTextOpenFileFailed, MessageIcon::None, false},
        {"one byte", PlainFile(1), true, {}, MessageIcon::None, true},
        {"one byte short of the area", PlainFile(102399), true, {}, MessageIcon::None, true},
        {"as large as the area", PlainFile(102400), false, kTextOpenFileFailed,
         MessageIcon::None, false},
        {"header and body", HeaderFile(100), true, "Firmware Info:", MessageIcon::Information,
         true},
        // A damaged file loses its image and its length but, unlike one refused for its size,
        // leaves the rest of the plan and the busy flag as they were.
        {"damaged", spoiltBody, false, kTextCheckFailed, MessageIcon::Warning, true},
    };
    for (const Case& c : cases) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? ", from a file" : ", from bytes"));
            Rig rig;
            // The earlier file has a header and 5000 body bytes, longer than the small cases. If a
            // load failed to clear the area or the header first, its remains would show in the
            // checks below.
            rig.context.state.m_filePath = rig.Write(HeaderFile(5000), "earlier.rom");
            ASSERT_TRUE(LoadFirmwareImage(rig.context));
            // The earlier load showed its own information box; without this the count of one box
            // below would be wrong.
            rig.messages.shown.clear();
            // Non-zero marks set after the earlier load, so that a plan that was kept (1 and 7)
            // can be told from one that was reset (0 and 0).
            rig.context.state.m_busy = 1;
            rig.context.state.m_blockCount = 7;

            // Starts with content so that a refused load has to empty it; an output left untouched
            // would otherwise pass for an empty one.
            Bytes loadedBytes{1, 2, 3};
            bool loaded = false;
            if (fromFile) {
                rig.context.state.m_filePath = rig.Write(c.file);
                loaded = LoadFirmwareImage(rig.context, loadedBytes);
                EXPECT_EQ(loadedBytes, c.loads ? c.file : Bytes{});
            } else {
                loaded = LoadFirmwareBytes(rig.context, c.file);
            }
            EXPECT_EQ(loaded, c.loads);
            if (c.message.empty()) {
                EXPECT_TRUE(rig.messages.shown.empty());
            } else {
                ASSERT_EQ(rig.messages.shown.size(), 1u);
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test. The size refusals add their reason after the fixed text, and the
                // header information goes on after its title.
                EXPECT_EQ(rig.messages.shown[0].text.rfind(c.message, 0), 0u)
                    << rig.messages.shown[0].text;
                EXPECT_EQ(rig.messages.shown[0].caption, c.loads ? ":)" : ":(");
                EXPECT_EQ(rig.messages.shown[0].icon, c.icon);
            }
            EXPECT_EQ(rig.context.state.m_blockCount, c.plan ? 7 : 0);
            EXPECT_EQ(rig.context.state.m_busy, c.plan ? 1 : 0);
            if (!c.loads) {
                EXPECT_TRUE(rig.ImageEmpty());
                continue;
            }
            // The marker 0x0200 is stored low byte first, hence 0 at 68 and 2 at 69. The size is
            // tested first so that short files are not read past their end. A plain file holds 68
            // and 69 there, so it counts as having no header.
            const bool header = c.file.size() >= 1024 && c.file[68] == 0 && c.file[69] == 2;
            const std::size_t offset = header ? 1024 : 0;
            const std::size_t length = c.file.size() - offset;
            EXPECT_EQ(rig.context.state.m_imageLength, length);
            EXPECT_TRUE(std::equal(c.file.begin() + static_cast<long>(offset), c.file.end(),
                                   rig.context.image.area.begin()));
            // For the one-byte file this covers everything the earlier 5000-byte body left behind;
            // for 102399 bytes it is the single last byte of the area.
            EXPECT_TRUE(std::all_of(rig.context.image.area.begin() + static_cast<long>(length),
                                    rig.context.image.area.end(),
                                    [](uint8_t b) { return b == 0xFF; }))
                << "past the image the area reads 0xFF";
            if (header) {
                EXPECT_TRUE(std::equal(c.file.begin(), c.file.begin() + 1024,
                                       rig.context.image.header.begin()));
            } else {
                EXPECT_TRUE(std::all_of(rig.context.image.header.begin(),
                                        rig.context.image.header.end(),
                                        [](uint8_t b) { return b == 0; }))
                    << "the earlier file's header is gone";
            }
        }
    }
}

TEST(LoadFirmwareImage, MissingPathOrUnreadableFileSaysWhat) {
    Rig rig;
    EXPECT_FALSE(LoadFirmwareImage(rig.context));
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{"The file path is unavailable!"});
    EXPECT_EQ(rig.context.state.m_filePath, "Please open your firmware file......");
    EXPECT_EQ(rig.pathRefreshes, 1);

    const irtouch::test::TempFolder folder;
    // A named pipe is refused before it is opened for reading, which would wait for a writer.
    const std::string pipe = folder.File("pipe.rom");
    // The skip leaves the whole test, so on such a system none of the cases below run, though the
    // missing path above has been checked by then.
    if (!test::MakeNamedPipe(pipe)) GTEST_SKIP() << "this system has no named pipes";
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {folder.File("no-such-dir/image.rom"), "No such file"},
        {folder.Path(), "Is a directory"},
        {pipe, "not a regular file (a named pipe)"},
    };
    for (const auto& [path, why] : cases) {
        Rig r;
        r.context.state.m_filePath = path;
        EXPECT_FALSE(LoadFirmwareImage(r.context));
        ASSERT_EQ(r.messages.shown.size(), 1u);
        const std::string& text = r.messages.shown[0].text;
        // The message has to quote the path and then give the reason. Only the beginning of the
        // reason is compared, so the system may word the rest its own way.
        EXPECT_NE(text.find("\"" + path + "\": " + why), std::string::npos) << text;
        EXPECT_EQ(r.messages.shown[0].caption, ":(");
        EXPECT_TRUE(r.ImageEmpty());
    }
}

// The ending counts with its dot: a bare ".rom" passes and "xrom" does not. "x.trom" and "x.prom"
// are near misses of the longer ending, and "x.rom.bak" has the right one in the wrong place.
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
        // The search finds the device although it reports 0x1234 as its product id. From here on
        // the ids searched for and the device's own differ, which is what the cases tell apart.
        ASSERT_EQ(rig.channel.Discover(0xDF51, 0xDF51), 1);
        Bytes file = c.header ? HeaderFile(10) : PlainFile(10);
        if (c.header) {
            Put16(file, 82, c.vid);
            Put16(file, 80, c.pid);
            // The ids lie within the 1022 bytes that the header check sums, so changing them calls
            // for a new check byte. Without it the load below would be refused as damaged before
            // any ids were compared.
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
    // The three escaped bytes are the comma in UTF-8. The last escape ends at the P only because P
    // is no hex digit; a following letter from A to F would be taken into it.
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
    // A wrong number of names or a wrong ending leaves the old path alone. The oversized file gets
    // further: its name is accepted, the load refuses it, and the path becomes the prompt. A plain
    // file loads without a message, so success shows only in the ready flag and the path.
    const Case cases[] = {
        {{good, good}, {"The file size is not correct!!!"}, 0, "before"},
        {{}, {"The file size is not correct!!!"}, 0, "before"},
        {{other}, {"Not found the download file!!!"}, 0, "before"},
        {{big},
         {std::string(kTextOpenFileFailed) +
          "\nThe file has 102400 bytes; a firmware file has at most 102399."},
         0,
         std::string(kTextPathPrompt)},
        {{good}, {}, 1, good},
    };
    for (const Case& c : cases) {
        // Each drop gets a context of its own, while the files stay in the outer rig's folder,
        // which must outlive the loop.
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
