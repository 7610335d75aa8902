// Download and Erase against a scripted controller: the plan for both layouts, every report the
// controller receives, the messages and where each failure ends the procedure.

#include "updater/firmware/download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "link/dfu_protocol.h"
#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/download_texts.h"
#include "updater/firmware/firmware_texts.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

using namespace dfu;
using Bytes = std::vector<uint8_t>;

// The payload stays zero, because for the plain acknowledgements the code alone is looked at.
Report Reply(uint8_t code) {
    Report r;
    BeginReport(r, 0x00, code);
    SealReport(r);
    return r;
}

// Writes the lowest byte first, so 0x08004000 becomes 00 40 00 08. It leaves the checksum stale,
// so the caller has to seal the report afterwards.
void PutU32(Report& r, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the controller announces about itself. Under the fixed variant the start and length here
// are not used: the plan then runs from 0x08003000 to 0x0801F800 whatever they say. Tests fill the
// fields by position, so their order matters.
struct Layout {
    uint16_t variant = kLayoutFixed;
    uint32_t blockSize = 1024;
    uint32_t appStart = 0x08004000;
    uint32_t appLength = 0x18000;
};

Report LayoutReply(const Layout& layout) {
    Report r = Reply(0x80);
    r[kLayoutVariantOffset] = static_cast<uint8_t>(layout.variant);
    r[kLayoutVariantOffset + 1] = static_cast<uint8_t>(layout.variant >> 8);
    PutU32(r, kLayoutBlockSizeOffset, layout.blockSize);
    PutU32(r, kLayoutAppStartOffset, layout.appStart);
    PutU32(r, kLayoutAppLengthOffset, layout.appLength);
    // Reply has sealed the report once already, but the layout bytes written since then have made
    // that checksum wrong.
    SealReport(r);
    return r;
}

// Keeps the enabling and disabling of controls as an ordered list, because the order is tested,
// but just the latest value of the progress calls.
class RecordingView final : public ProcedureView {
public:
    void SetFileControlsEnabled(bool enabled) override { events.push_back(enabled ? "controls on" : "controls off"); }
    void DisableActions() override { events.push_back("actions off"); }
    void SetProgressRange(uint16_t high) override { range = high; }
    void SetProgressPosition(uint16_t p) override { position = p; }
    void SetProgressVisible(bool v) override { visible = v; }
    std::vector<std::string> events;
    uint16_t range = 0;
    uint16_t position = 0;
    bool visible = false;
};

// A controller already in download mode with an open channel. The member order matters, as the
// device, the channel and the context each refer to something declared above them.
struct Rig {
    Rig() : device(platform.Add("dfu", 0xDF51, 0xDF51)) {
        EXPECT_EQ(channel.Discover(0xDF51, 0xDF51), 1);
        context.view = &view;
        // Takes the place of the status tick that would count the controller. The procedure checks
        // this count while it runs, and any test that sets it to 2 sees it stop.
        context.state.m_downloadCount = 1;
    }
    void UseFile(const Bytes& bytes) {
        // A number per file, so a second call in one rig does not overwrite the first file.
        const std::string path = folder.File(std::to_string(++files) + ".rom");
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before anything reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        context.state.m_filePath = path;
        context.state.m_fileReady = 1;
    }
    // A controller that accepts everything: enter, layout, start, `packets` data, stop.
    void Accepting(const Layout& layout, int packets) {
        // Replies are taken one per command, so they must be queued in the order the procedure
        // sends. `packets` has to be the exact number, or the stop command would get a data reply
        // or none.
        device.reads.push_back({TransferResult::Ok, Reply(0x90)});
        device.reads.push_back({TransferResult::Ok, LayoutReply(layout)});
        device.reads.push_back({TransferResult::Ok, Reply(0x81)});
        for (int i = 0; i < packets; ++i) device.reads.push_back({TransferResult::Ok, Reply(0x82)});
        device.reads.push_back({TransferResult::Ok, Reply(0x83)});
    }
    std::vector<Bytes> DataPackets() const {
        std::vector<Bytes> packets;
        // Byte 3 of a report is its command code.
        for (const auto& w : device.written)
            if (w[3] == CMD_DATA_PACKET) packets.push_back(w);
        return packets;
    }
    // The image as the controller would store it: each packet's data, key undone, in order.
    Bytes Received() const {
        Bytes bytes;
        // Index 2 is the start command, after enter and handshake. A test that runs two procedures
        // in one rig must clear `written` in between, or the key of the first run is used for the
        // second.
        const Bytes& start = device.written.at(2);
        const uint8_t key = start[16];
        // Byte 7 gives the number of data bytes and they begin at byte 8. XOR with the same key
        // undoes the sender's XOR.
        for (const Bytes& p : DataPackets())
            for (int i = 0; i < p[7]; ++i) bytes.push_back(static_cast<uint8_t>(p[8 + i] ^ key));
        return bytes;
    }

    testing::FakeHidPlatform platform;
    testing::FakeInterface& device;
    HidChannel channel{platform, ChannelKind::Updater};
    testing::RecordingMessages messages;
    RecordingView view;
    UpdaterContext context{channel, messages};
    irtouch::test::TempFolder folder;
    int files = 0;
};

// Neighbouring bytes differ (5, 18, 31 and so on), so a lost, repeated or shifted byte changes the
// comparison. The values repeat after 256 bytes.
Bytes Pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

// A header file of `bodyLength` bytes (no message besides the information box).
Bytes HeaderFile(std::size_t bodyLength, uint16_t vid = 0xDF51, uint16_t pid = 0xDF51) {
    // The pattern fills the header as well, and the fields that matter are then overwritten.
    Bytes file = Pattern(1024 + bodyLength);
    // Two 16-bit fields, low byte first: 0x0200 at 68 and the header length 0x0400 at 70.
    file[68] = 0x00;
    file[69] = 0x02;
    file[70] = 0x00;
    file[71] = 0x04;  // headerLength 1024
    // The product id comes before the vendor id here, the reverse of the parameter order.
    file[80] = static_cast<uint8_t>(pid);
    file[81] = static_cast<uint8_t>(pid >> 8);
    file[82] = static_cast<uint8_t>(vid);
    file[83] = static_cast<uint8_t>(vid >> 8);
    // This sum covers bytes 0 to 1021, so it has to follow the ids. The body's sum in byte 1023
    // lies outside that range.
    file[1022] = ComputeChecksum(file.data(), 1022);
    file[1023] = ComputeChecksum(file.data() + 1024, static_cast<uint16_t>(bodyLength));
    return file;
}

// Runs a complete download for each row and checks the traffic from both ends: report by report
// against the plan, and as the image put together again from the packets.
TEST(OnDownload, PlansAndSendsEveryBlockWholeInBothLayouts) {
    struct Case {
        const char* what;
        Bytes file;
        Layout layout;
        uint16_t blocks;
        // A packet carries up to 55 bytes. A block of 1024 takes 18 full packets and one of 34, so
        // 19; a block of 2048 takes 37 full ones and one of 13, so 38.
        uint8_t perBlock;
        uint8_t lastLength;
        uint32_t start, end;
    };
    // The end address is start plus length: 0x08004000 + 0x18000 = 0x0801C000.
    const Layout announced2048{kLayoutAnnounced, 2048, 0x08004000, 0x18000};
    // Block counts round up: 1 byte still takes a whole block, 1025 bytes take two, and 5000 bytes
    // in blocks of 2048 take three. The header row has 5120 bytes in the file but sends four
    // blocks, as the header is not part of the image.
    const Case cases[] = {
        {"1 byte, fixed", Pattern(1), {}, 1, 19, 34, 0x08003000, 0x0801F800},
        {"1024 bytes, fixed", Pattern(1024), {}, 1, 19, 34, 0x08003000, 0x0801F800},
        {"1025 bytes, fixed", Pattern(1025), {}, 2, 19, 34, 0x08003000, 0x0801F800},
        {"4096 bytes of a header file, fixed", HeaderFile(4096), {}, 4, 19, 34, 0x08003000,
         0x0801F800},
        {"blocks of 2048, announced", Pattern(5000), announced2048, 3, 38, 13, 0x08004000,
         0x0801C000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.UseFile(c.file);
        rig.Accepting(c.layout, c.blocks * c.perBlock);
        EXPECT_EQ(OnDownload(rig.context), ProcedureOutcome::Completed);

        const auto& w = rig.device.written;
        // The four extra reports are enter, handshake, start and stop; the 2048 row has 3 * 38 + 4
        // = 118.
        ASSERT_EQ(w.size(), 4u + c.blocks * c.perBlock);
        EXPECT_EQ(w[0][3], CMD_ENTER_DOWNLOAD);
        EXPECT_EQ(w[1][3], CMD_HANDSHAKE);
        const Bytes& start = w[2];
        EXPECT_EQ(start[3], CMD_START_DOWNLOAD);
        // Recognises the files made by HeaderFile. A plain pattern cannot be mistaken for one,
        // since its bytes 68 and 69 are 121 and 134.
        const bool header = c.file.size() > 1024 && c.file[69] == 0x02 && c.file[68] == 0;
        const uint32_t length = static_cast<uint32_t>(c.file.size() - (header ? 1024 : 0));
        // The top byte is cast before the shift because 0x80 or more shifted by 24 would not fit a
        // signed int.
        const auto u32 = [&](std::size_t at) {
            return static_cast<uint32_t>(start[at] | start[at + 1] << 8 | start[at + 2] << 16 |
                                         static_cast<uint32_t>(start[at + 3]) << 24);
        };
        // The start command gives the true length, not the padded one: 5000 bytes are announced
        // although 6144 are sent.
        EXPECT_EQ(u32(4), length);
        EXPECT_EQ(u32(8), c.start);
        EXPECT_EQ(u32(12), c.end);
        EXPECT_EQ(start[16], ComputeChecksum(start.data(), 16));
        EXPECT_TRUE(std::all_of(start.begin() + 17, start.begin() + 63, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(w.back()[3], CMD_STOP_DOWNLOAD);

        const auto packets = rig.DataPackets();
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const Bytes& p = packets[i];
            // The block number is 16 bits with the low byte first, and the packet number in byte 6
            // starts again at 0 in each block. With 38 packets to a block, packet 40 is block 1,
            // packet 2.
            EXPECT_EQ(p[4] | p[5] << 8, static_cast<int>(i / c.perBlock));
            EXPECT_EQ(p[6], i % c.perBlock);
            // The last packet is short because of the block size, not the image size, so even a
            // 1-byte image ends its block with 34 bytes.
            EXPECT_EQ(p[7], i % c.perBlock == c.perBlock - 1u ? c.lastLength : 55);
            EXPECT_TRUE(std::all_of(p.begin() + 8 + p[7], p.begin() + 63, [](uint8_t b) { return b == 0xFF; }))
                << "past the data the report keeps its fill, not XORed";
            EXPECT_EQ(p[63], ComputeChecksum(p.data(), 63));
        }
        Bytes expected(c.file.begin() + (header ? 1024 : 0), c.file.end());
        // For 5000 bytes this adds 1144 bytes of 0xFF to reach 3 * 2048 = 6144.
        expected.resize(static_cast<std::size_t>(c.blocks) * c.layout.blockSize, 0xFF);
        EXPECT_EQ(rig.Received(), expected) << "the image, padded with 0xFF to whole blocks";

        // The bar counts packets, not bytes or blocks.
        EXPECT_EQ(rig.view.range, c.blocks * c.perBlock);
        EXPECT_FALSE(rig.view.visible) << "hidden after success";
        EXPECT_EQ(rig.view.position, 0);
        EXPECT_EQ(rig.messages.shown.back().text, kTextCompleted);
        EXPECT_EQ(rig.messages.shown.back().caption, ":)");
        EXPECT_EQ(rig.view.events, (std::vector<std::string>{"controls off", "controls on"}));
        EXPECT_EQ(rig.context.state.m_busy, 0);
        // Back at the first step, so the next procedure starts with the enter command again.
        EXPECT_EQ(rig.context.state.m_step, DownloadStep::Enter);
    }
}

// Both images are the same byte repeated and fit one block, so the start commands differ in the
// length alone, 0x3E8 against 0x3E9. The key is a checksum over those bytes and must differ too.
TEST(OnDownload, TheKeyDependsOnTheLength) {
    std::vector<uint8_t> keys;
    for (std::size_t size : {1000u, 1001u}) {
        Rig rig;
        rig.UseFile(Bytes(size, 0x42));
        rig.Accepting({}, 19);
        ASSERT_EQ(OnDownload(rig.context), ProcedureOutcome::Completed);
        keys.push_back(rig.device.written[2][16]);
    }
    EXPECT_NE(keys[0], keys[1]);
}

// A layout is refused after the handshake reply and before the start command, which is the last
// moment at which the controller has not been told to expect an image.
TEST(OnDownload, LayoutRefusals) {
    struct Case {
        const char* what;
        Layout layout;
        std::size_t imageLength;
        std::string_view message;  // empty: the start of our own refusal
    };
    // The limits are tested one step beyond: the fixed region is 0x0801F800 - 0x08003000 = 0x1C800
    // bytes, so 0x1C801 is refused. A block of 14025 bytes would be 255 packets, and 14026 needs
    // 256, which the packet number does not allow. An image of 70000 bytes in 1-byte blocks needs
    // 70000 packets.
    const Case cases[] = {
        {"unknown variant", {0x0300}, 100, kTextNotSupported},
        {"longer than the announced region", {kLayoutAnnounced, 1024, 0x08004000, 1000}, 1001,
         kDownloadTexts.sizeAnnouncedLayout},
        {"longer than the fixed region", {}, 0x1C801, kDownloadTexts.sizeFixedLayout},
        {"block size 0", {kLayoutAnnounced, 0}, 100, {}},
        {"block size above 255 packets", {kLayoutAnnounced, 14026}, 100, {}},
        {"more than 65535 packets", {kLayoutAnnounced, 1}, 70000, {}},
        // The end addresses would wrap to 0xF0 and to 0, below their starts.
        {"region past the 32-bit address space", {kLayoutAnnounced, 1024, 0xFFFFFFF0, 0x100},
         100, {}},
        {"region up to the top of the address space", {kLayoutAnnounced, 1024, 0xFFFFFF00, 0x100},
         100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // The fixed region's limit is larger than the image area; the plan is tested on its own.
        if (c.imageLength > kImageAreaSize) {
            rig.UseFile(Pattern(100));
            rig.device.reads = {{TransferResult::Ok, Reply(0x90)},
                                {TransferResult::Ok, LayoutReply(c.layout)}};
            rig.context.state.m_fileReady = 1;
            // Set by hand, and the procedure is called directly, because OnDownload would load the
            // file again and put its real length of 100 here.
            rig.context.state.m_imageLength = static_cast<uint32_t>(c.imageLength);
            rig.context.state.m_step = DownloadStep::Enter;
            EXPECT_EQ(RunDownloadProcedure(rig.context, ProcedureKind::Download),
                      ProcedureOutcome::Failed);
        } else {
            rig.UseFile(Pattern(c.imageLength));
            rig.device.reads = {{TransferResult::Ok, Reply(0x90)},
                                {TransferResult::Ok, LayoutReply(c.layout)}};
            EXPECT_EQ(OnDownload(rig.context), ProcedureOutcome::Failed);
        }
        // The two reports are the enter command and the handshake.
        EXPECT_EQ(rig.device.written.size(), 2u) << "nothing is sent after the layout";
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        const std::string& text = rig.messages.shown[0].text;
        if (c.message.empty()) {
            // Looks for the text at position 0, so it tests how the message starts; the reason
            // that follows differs from row to row.
            EXPECT_EQ(text.rfind("The device's download layout is not supported: ", 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.message);
        }
        EXPECT_EQ(rig.messages.shown[0].caption, ":(");
    }
}

// With the announced layout a file's header ids are compared with the controller's, 0xDF51 for
// both, before anything is started. A file without a header has no ids to compare and goes
// straight to the download.
TEST(OnDownload, TheAnnouncedLayoutMatchesTheHeaderFirst) {
    const Layout announced{kLayoutAnnounced, 1024, 0x08004000, 0x18000};
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string_view> messages;  // after the information box
        ProcedureOutcome outcome;
    };
    const Case cases[] = {
        {"matching header", HeaderFile(100), {kTextCheckOk, kTextCompleted},
         ProcedureOutcome::Completed},
        {"other ids", HeaderFile(100, 0x1AAD, 0x000F), {kTextIdsMismatch},
         ProcedureOutcome::Failed},
        {"no header", Pattern(100), {kTextCompleted}, ProcedureOutcome::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.UseFile(c.file);
        // 100 bytes still fill one block, hence 19 packets. In the mismatch row the replies after
        // the layout are simply left unread.
        rig.Accepting(announced, 19);
        EXPECT_EQ(OnDownload(rig.context), c.outcome);
        std::vector<std::string> texts = rig.messages.Texts();
        // The information box is dropped since its text describes the file and is not what this
        // test is about; a file without a header shows none.
        if (!texts.empty() && texts[0].rfind("Firmware Info:", 0) == 0) texts.erase(texts.begin());
        EXPECT_EQ(texts, std::vector<std::string>(c.messages.begin(), c.messages.end()));
    }
}

// One reply is answered per report sent, so spoiling reply n must leave n + 1 reports written. For
// the middle packet, reply 12 follows three opening replies and nine data replies, and 13 reports
// have gone out.
TEST(OnDownload, EachStepsFailureEndsWithItsMessageAndNeverTheCompletion) {
    // Replies in order: enter, layout, start, 19 data packets, stop. The spoilt one is replaced
    // by a reply the acceptance test refuses.
    struct Case {
        const char* step;
        std::size_t spoilt;
        std::string_view message;
        std::size_t writes;
    };
    const Case cases[] = {
        {"enter", 0, kDownloadTexts.enterFailed, 1},
        {"ready", 1, kTextNotReady, 2},
        {"start", 2, kTextStartError, 3},
        {"first data packet", 3, kDownloadTexts.dataFailed, 4},
        {"middle data packet", 12, kDownloadTexts.dataFailed, 13},
        {"last data packet", 21, kDownloadTexts.dataFailed, 22},
        {"stop", 22, kDownloadTexts.stopFailed, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Rig rig;
        rig.UseFile(Pattern(1024));
        rig.Accepting({}, 19);
        Report spoilt = rig.device.reads[c.spoilt].second;
        // The code stays right and just the check byte is wrong, so a step that looked at the code
        // alone would carry on and fail this test.
        spoilt[63] ^= 0x01;
        rig.device.reads[c.spoilt].second = spoilt;
        EXPECT_EQ(OnDownload(rig.context), ProcedureOutcome::Failed);
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(c.message)});
        EXPECT_EQ(rig.messages.shown[0].caption, ":(") << "a failure is never shown as a success";
        EXPECT_EQ(rig.device.written.size(), c.writes) << "nothing is sent after a failure";
        EXPECT_EQ(rig.context.state.m_busy, 0);
        // The bar appears once the start command has been accepted, so failures at replies 0 to 2
        // leave it hidden.
        EXPECT_EQ(rig.view.visible, c.spoilt >= 3) << "the bar stays where it stopped";
    }
}

TEST(OnDownload, ChangedStatusInsideAMessageBoxEndsTheLoop) {
    // The information box of the reload is open while a status tick counts two controllers.
    Rig rig;
    rig.UseFile(HeaderFile(100));
    rig.Accepting({}, 19);
    // The callback runs while the box is open, as a timer would in the real program. It changes
    // the count after OnDownload has begun but before the first report is sent.
    rig.messages.whileOpen = [&](const testing::ShownMessage& m) {
        if (m.text.rfind("Firmware Info:", 0) == 0) rig.context.state.m_downloadCount = 2;
    };
    EXPECT_EQ(OnDownload(rig.context), ProcedureOutcome::Failed);
    EXPECT_TRUE(rig.device.written.empty());
    EXPECT_EQ(rig.messages.shown.back().text, kDownloadTexts.tooMany);
}

// Separates two outcomes: without a ready file the procedure is NotRun and shows no message, while
// a file that was ready but cannot be loaded again is Failed.
TEST(OnDownload, PreconditionAndAFileThatNoLongerLoads) {
    Rig notReady;
    notReady.context.state.m_fileReady = 0;
    EXPECT_EQ(OnDownload(notReady.context), ProcedureOutcome::NotRun);
    // The file controls are left alone here, as no procedure started that could need them locked.
    EXPECT_EQ(notReady.view.events, std::vector<std::string>{"actions off"});
    EXPECT_TRUE(notReady.messages.shown.empty());

    Rig gone;
    gone.UseFile(Pattern(100));
    // Removed after it was marked ready, so the reload inside OnDownload is what finds it missing.
    std::remove(gone.context.state.m_filePath.c_str());
    EXPECT_EQ(OnDownload(gone.context), ProcedureOutcome::Failed);
    EXPECT_TRUE(gone.device.written.empty());
    // The lost file also clears the ready flag, which makes another attempt end as NotRun until a
    // file is chosen again.
    EXPECT_EQ(gone.context.state.m_fileReady, 0);
    EXPECT_EQ(gone.context.state.m_filePath, kTextPathPrompt);
    // The file controls come back even on this early exit; otherwise no other file could be
    // chosen.
    EXPECT_EQ(gone.view.events, (std::vector<std::string>{"controls off", "controls on"}));
}

// Counts are one past the last valid index: with 2 blocks of 19 packets, blocks 0 to 1 and packets
// 0 to 18 are allowed. Error 2 is for the block number and error 1 for the packet number, and
// neither sends a report.
TEST(SendDataPacket, IndicesOutsideThePlanAreGuarded) {
    Rig rig;
    rig.context.state.m_blockCount = 2;
    rig.context.state.m_packetsPerBlock = 19;
    rig.context.state.m_blockSize = 1024;
    EXPECT_FALSE(SendDataPacket(rig.context, 2, 0));
    EXPECT_FALSE(SendDataPacket(rig.context, 0, 19));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"Data overflow error 2!!!",
                                                              "Data overflow error 1!!!"}));
    EXPECT_TRUE(rig.device.written.empty());
}

// Erase sends the same number of packets as a download of the loaded image would, but with 0xFF as
// data. It therefore depends on the image length left in the state by an earlier load.
TEST(OnErase, SendsErasedBytesWithItsOwnTexts) {
    Rig rig;
    rig.UseFile(HeaderFile(4096, 0x1AAD, 0x000F));  // ids that do not match: Erase does not ask
    rig.Accepting({}, 4 * 19);
    ASSERT_EQ(OnDownload(rig.context), ProcedureOutcome::Completed);  // loads the image
    // Received takes the key from the third report, so the reports of the download have to go
    // first.
    rig.device.written.clear();
    rig.messages.shown.clear();
    // The announced layout is the one under which Download compares ids, so completing here shows
    // that Erase leaves that comparison out.
    rig.Accepting({kLayoutAnnounced, 1024, 0x08004000, 0x18000}, 4 * 19);
    EXPECT_EQ(OnErase(rig.context), ProcedureOutcome::Completed);
    // The bytes are compared after the key is undone; on the wire they are 0xFF XOR key.
    EXPECT_EQ(rig.Received(), Bytes(4096, 0xFF));
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(kTextCompleted)});

    struct Case {
        Layout layout;
        std::string_view message;
    };
    // No image is loaded, so its length is 0 and each layout refuses it with its own erase text.
    const Case refusals[] = {{{}, kEraseTexts.sizeFixedLayout},
                             {{kLayoutAnnounced, 1024, 0x08004000, 0x18000}, kEraseTexts.sizeAnnouncedLayout}};
    for (const Case& c : refusals) {
        // A path typed by hand: ready, but nothing loaded.
        Rig typed;
        typed.context.state.m_fileReady = 1;
        typed.device.reads = {{TransferResult::Ok, Reply(0x90)},
                              {TransferResult::Ok, LayoutReply(c.layout)}};
        EXPECT_EQ(OnErase(typed.context), ProcedureOutcome::Failed);
        EXPECT_EQ(typed.messages.Texts(), std::vector<std::string>{std::string(c.message)});
    }

    // No reply is queued, so the enter command already fails, with the text of Erase and not that
    // of Download.
    Rig silent;
    silent.context.state.m_fileReady = 1;
    EXPECT_EQ(OnErase(silent.context), ProcedureOutcome::Failed);
    EXPECT_EQ(silent.messages.Texts(), std::vector<std::string>{std::string(kEraseTexts.enterFailed)});
}

}  // namespace
}  // namespace irtouch
