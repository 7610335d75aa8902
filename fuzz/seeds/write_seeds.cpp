// Writes the seed inputs of every fuzz target into <corpus>/<target>/seed-*: the report
// descriptors of our own test fixtures, sysfs texts as the kernel writes them, replies as the
// simulated controller gives them, firmware files with good and bad check bytes, settings files
// and command lines as the README shows them. Seeds are written in the order each harness reads
// its input (see the comment at the top of each fuzz target).
//
//   write_fuzz_seeds fuzz/corpus
//
// Regression inputs (regression-*) are kept by hand beside the seeds and are left alone here.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "link/dfu_protocol.h"
#include "link/report_frame.h"
#include "link/viewer_protocol.h"
#include "fixtures/report_descriptors.h"
#include "platform/byte_order.h"

namespace {

using namespace irtouch;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Shared by the whole program: main sets it once from the command line before the first group
// runs, and Write reads it for each seed. A relative path is resolved against the working
// directory.
fs::path g_root;

// Target and name together decide the path, so a second seed of the same name under one target
// replaces the first. Running the program again truncates and rewrites its own files; a seed whose
// name has since been dropped from this source stays in the corpus until it is deleted by hand.
// Binary mode keeps 0x0A bytes from being translated on systems that do so.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
void Append(Bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }
// Grows the vector first and takes data() afterwards, because resize may move the buffer. The byte
// order is that of PutU16, the same helper that fills the reports.
void AppendU16(Bytes& to, uint16_t v) {
    to.resize(to.size() + 2);
    PutU16(to.data() + to.size() - 2, v);
}
void AppendU32(Bytes& to, uint32_t v) {
    to.resize(to.size() + 4);
    PutU32(to.data() + to.size() - 4, v);
}
// Appends the full fixed size of the report, however little of its payload is in use, so a reader
// can step from one report to the next without a length.
void Append(Bytes& to, const Report& r) { to.insert(to.end(), r.begin(), r.end()); }

// A reply as the controller sends it: header, code, payload, checksum.
Report Reply(uint8_t code, std::initializer_list<std::pair<size_t, uint8_t>> bytes = {}) {
    Report r;
    BeginReport(r, 0x00, code);
    // Extra bytes go in before the seal so that the checksum covers them. A caller that changes
    // the report afterwards has to call SealReport again, as the handshake, settings and layout
    // replies below do.
    for (const auto& [at, value] : bytes) r[at] = value;
    SealReport(r);
    return r;
}

// --- HID report descriptors and sysfs ---------------------------------------------------------

void ReportDescriptors() {
    Write("report_descriptor", "controller", test::kControllerDescriptor);
    Write("report_descriptor", "short-controller", test::kShortControllerDescriptor);
    Write("report_descriptor", "keyboard", test::kKeyboardDescriptor);
    Write("report_descriptor", "composite", test::kCompositeDescriptor);
    // Push and Pop around a second report, a long item, and a four-byte usage with its own page.
    Write("report_descriptor", "push-pop-long-item",
          {0x07, 0x01, 0x00, 0x00, 0xFF,  // Usage (0xFF000001, page in the upper half)
           0xA1, 0x01,                    // Collection (Application)
           0x85, 0x05, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,  // Report 5: 63 input bytes
           0xA4,                          // Push
           0x85, 0x06, 0x95, 0x07, 0xB1, 0x02,  // Report 6: 7 feature bytes
           0xB4,                          // Pop
           0xFE, 0x02, 0x10, 0xAA, 0xBB,  // a long item of two data bytes
           0x91, 0x02,                    // Output under report 5 again
           0xC0});
}

// The ids are padded to eight hex digits: 0x1AAD and 0x000F give HID_ID=0003:00001AAD:0000000F.
// The text is always 73 characters, well inside the buffer; a longer device name has to be counted
// against the 128 bytes, since snprintf would cut the text.
std::string Uevent(uint16_t vendorId, uint16_t productId) {
    char text[128];
    std::snprintf(text, sizeof text, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Fixture Device\n",
                  vendorId, productId);
    return text;
}

void HidrawSysfs() {
    // Selector 0 leads to the harness's Entry. The NUL ends the uevent text, and the descriptor
    // runs to the end of the input without a length or terminator, since it may hold zero bytes
    // itself.
    const auto entry = [](const std::string& uevent, const Bytes& descriptor) {
        Bytes b{0};
        Append(b, uevent);
        b.push_back(0);
        Append(b, descriptor);
        return b;
    };
    Write("hidraw_sysfs", "entry-controller", entry(Uevent(0x1AAD, 0x000F), test::kControllerDescriptor));
    Write("hidraw_sysfs", "entry-composite", entry(Uevent(0x1AAD, 0x000F), test::kCompositeDescriptor));
    Write("hidraw_sysfs", "entry-download-mode",
          entry(Uevent(0xDF51, 0xDF51), test::kShortControllerDescriptor));
    // Both ids have bits set above the low 16. The harness compares the low halves, here 0x5A5A
    // and 0x0042, with the ids of the parsed entry.
    Write("hidraw_sysfs", "entry-wide-fields",
          entry("HID_ID=0003:00015A5A:FFFF0042\n", test::kControllerDescriptor));
    // The selector is the harness's case number: 1 for a node name, 2 for an interface path, 3 for
    // a udev event.
    const auto text = [](uint8_t selector, std::string_view value) {
        Bytes b{selector};
        Append(b, value);
        return b;
    };
    Write("hidraw_sysfs", "node-name", text(1, "hidraw12"));
    Write("hidraw_sysfs", "interface-path", text(2, "/dev/hidraw3"));
    Write("hidraw_sysfs", "interface-path-collection", text(2, "/dev/hidraw3&col02"));
    Bytes add = text(3, "add");
    // The separator is pushed on its own because a string literal turned into a string_view ends
    // at its first NUL; written inside the literal, it would cut off the device path.
    add.push_back(0);
    Append(add, "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/hidraw/hidraw3");
    Write("hidraw_sysfs", "udev-add", add);
    Bytes remove = text(3, "remove");
    remove.push_back(0);
    Append(remove, "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:DF51:DF51.000A/hidraw/hidraw10");
    Write("hidraw_sysfs", "udev-remove", remove);
}

// Lines of tab-separated columns, where an empty column still keeps its tab. The tree puts port
// 1-1.10 before 1-1.2, which is their order as text but not as numbers, and its last line has no
// newline.
void UsbLister() {
    Write("usb_lister", "tree",
          Text("usb1\t1d6b\t0002\t\t0000:00:14.0\n"
               "1-0:1.0\t1d6b\t0002\t00\t0000:00:14.0\n"
               "1-1\t1aad\t000f\n"
               "1-1:1.0\t1aad\t000f\t00\n"
               "1-1.10\t046d\tc52b\t\tABC123\n"
               "1-1.2:1.2\t046d\tc52b\t02\tABC123\n"
               "usb2\t1d6b\t0003\t\t0000:00:14.0"));
    // Three different defects, one a line: a missing product column, a fourth column zz where the
    // tree has two digits, and a name that is not built from bus and port numbers.
    Write("usb_lister", "unreadable",
          Text("2-3\t1AAD\n2-3:1.0\t1aad\t000f\tzz\nnot-an-entry\t1aad\t000f\t\tserial with blanks"));
}

// --- The viewer --------------------------------------------------------------------------------

// A Checked controller as the worker meets it: the handshake, the mode, the device information
// and one whole frame of packets; for a Plain controller the same under the other framing.
Bytes ViewerSession(uint16_t variant, uint16_t channelsA, uint16_t channelsB) {
    Bytes b;
    // The variant leads the input, and it also selects the framing of the packets further down.
    // Each of the four replies before the packets has its own leading byte 0, while the packets
    // share a single leading byte 1.
    AppendU16(b, variant);
    b.push_back(0);
    Append(b, Reply(REPLY_HELLO));
    b.push_back(0);
    Report handshake = Reply(REPLY_HANDSHAKE);
    std::copy(HandshakeWord.begin(), HandshakeWord.end(), handshake.begin() + kHandshakeWordOffset);
    PutU16(handshake.data() + kHandshakeVariantOffset, variant);
    // Reply has already sealed this report once. The word and the variant were written after that,
    // so the checksum has to be computed again.
    SealReport(handshake);
    Append(b, handshake);
    b.push_back(0);
    Append(b, Reply(REPLY_MODE));
    b.push_back(0);
    Report settings = Reply(REPLY_SETTINGS);
    uint8_t* record = settings.data() + kSettingsRecordOffset;
    PutU16(record + kRecordChannelsA, channelsA);
    PutU16(record + kRecordChannelsB, channelsB);
    // These positions count from the start of the report, unlike the channel fields above, which
    // count from the record. Each byte holds its own position, 10 to 17, so a field read from the
    // wrong place shows in its value.
    for (size_t i = 10; i < 18; ++i) settings[i] = static_cast<uint8_t>(i);
    SealReport(settings);
    Append(b, settings);

    const FramingMode framing = FramingFor(variant);
    const bool checked = framing == FramingMode::Checked;
    const PacketFields fields = PacketFieldsFor(framing);
    const uint32_t size = PacketSizeFor(framing);
    // The frame is one byte per channel of both sides together, capped at kFrameSize. 400 and 240
    // channels make 640 bytes; with a packet size of 55, for example, that rounds up to 12
    // packets, the last holding 35 bytes.
    const uint32_t total = std::min<uint32_t>(uint32_t{channelsA} + channelsB, kFrameSize);
    const uint32_t packets = (total + size - 1) / size;
    b.push_back(1);
    for (uint32_t index = 0; index < packets; ++index) {
        // Only the last packet can be shorter. When the total is an exact multiple of the packet
        // size the remainder is 0, and the last packet must then carry a full size rather than a
        // length of 0.
        const uint32_t length = index + 1 == packets && total % size != 0 ? total % size : size;
        Report packet;
        BeginReport(packet, 0x00, REPLY_PACKET);
        packet[fields.index] = static_cast<uint8_t>(index);
        packet[fields.length] = static_cast<uint8_t>(length);
        for (size_t i = 0; i < length; ++i) packet[fields.data + i] = static_cast<uint8_t>(100 + i);
        // Sealing comes after the index, length and data so that the checksum covers them. Packets
        // of the other framing are appended without this step.
        if (checked) SealReport(packet);
        Append(b, packet);
    }
    b.push_back(3);
    b.push_back(1);
    return b;
}

void ViewerReplies() {
    Write("viewer_replies", "checked-400x240", ViewerSession(0x0100, 400, 240));
    Write("viewer_replies", "plain-400x240", ViewerSession(0x0000, 400, 240));
    Write("viewer_replies", "plain-ffff-32x24", ViewerSession(0xFFFF, 32, 24));
    Write("viewer_replies", "checked-full-frame", ViewerSession(0x0100, 4000, 500));
    Bytes single;
    AppendU16(single, 0x0100);
    // The 3 and 55 repeat the index and length written into the packet below, and REPLY_PACKET
    // repeats its code. Change them in both places together.
    single.insert(single.end(), {2, REPLY_PACKET, 3, 55});
    Report packet;
    BeginReport(packet, 0x00, REPLY_PACKET);
    packet[kCheckedPacketFields.index] = 3;
    packet[kCheckedPacketFields.length] = 55;
    SealReport(packet);
    Append(single, packet);
    Write("viewer_replies", "one-packet", single);
}

// --- The updater -------------------------------------------------------------------------------

Report LayoutReply(uint16_t variant, uint32_t blockSize, uint32_t appStart, uint32_t appLength) {
    Report r = Reply(dfu::CMD_HANDSHAKE | dfu::kReplyBit);
    std::copy(HandshakeWord.begin(), HandshakeWord.end(), r.begin() + kHandshakeWordOffset);
    PutU16(r.data() + dfu::kLayoutVariantOffset, variant);
    if (variant == dfu::kLayoutAnnounced) {
        PutU32(r.data() + dfu::kLayoutBlockSizeOffset, blockSize);
        PutU32(r.data() + dfu::kLayoutAppStartOffset, appStart);
        PutU32(r.data() + dfu::kLayoutAppLengthOffset, appLength);
    }
    SealReport(r);
    return r;
}

// Control byte 0: the reply goes as it stands.
void AppendAnswer(Bytes& b, const Report& reply) {
    b.push_back(0);
    Append(b, reply);
}

// Answers in the order the download asks for them: enter, layout, start, one for each data packet,
// stop. `blockSize` must be the one that `layout` leads to, because a fixed layout does not state
// it, and it must not be 0. A wrong value gives too few or too many data answers and shifts the
// stop reply.
Bytes DownloadSession(uint8_t procedure, uint32_t imageLength, const Report& layout,
                      uint32_t blockSize) {
    Bytes b{procedure, 0};
    AppendU32(b, imageLength);
    AppendAnswer(b, Reply(dfu::CMD_ENTER_DOWNLOAD | dfu::kReplyBit));
    AppendAnswer(b, layout);
    AppendAnswer(b, Reply(dfu::CMD_START_DOWNLOAD | dfu::kReplyBit));
    // Both divisions round up, as in the updater's plan: 1025 bytes in blocks of 1024 make 2
    // blocks. The last block is counted with its full number of packets even when the image fills
    // little of it.
    const uint32_t blocks = (imageLength + blockSize - 1) / blockSize;
    const uint32_t perBlock = (blockSize + dfu::kPacketDataSize - 1) / dfu::kPacketDataSize;
    for (uint32_t i = 0; i < blocks * perBlock; ++i)
        AppendAnswer(b, Reply(dfu::CMD_DATA_PACKET | dfu::kReplyBit));
    AppendAnswer(b, Reply(dfu::CMD_STOP_DOWNLOAD | dfu::kReplyBit));
    return b;
}

Report SettingsReply(uint8_t code) {
    Report r = Reply(code);
    // Steps of 3 stay below 256 over a report's payload, so no two settings bytes are equal and a
    // swapped or shifted field can be seen.
    for (size_t i = 0; i < dfu::kSettingsSize; ++i) r[dfu::kSettingsOffset + i] = static_cast<uint8_t>(i * 3);
    SealReport(r);
    return r;
}

void UpdaterReplies() {
    const Report fixed = LayoutReply(dfu::kLayoutFixed, 0, 0, 0);
    const Report announced = LayoutReply(dfu::kLayoutAnnounced, 1024, 0x08004000, 0x18000);
    const Report wide = LayoutReply(dfu::kLayoutAnnounced, 2048, 0x08004000, 0x18000);
    // The image lengths sit around block boundaries: 1025 spills one byte into a second block,
    // 1024 fills one block exactly, and 3000 in blocks of 2048 leaves 952 bytes for the second.
    Write("updater_replies", "download-fixed-1025", DownloadSession(0, 1025, fixed, 1024));
    Write("updater_replies", "download-announced-1024", DownloadSession(0, 1024, announced, 1024));
    Write("updater_replies", "download-blocks-2048", DownloadSession(0, 3000, wide, 2048));
    Write("updater_replies", "erase-announced-1", DownloadSession(1, 1, announced, 1024));

    Bytes connect{2, 0};
    AppendAnswer(connect, Reply(dfu::CMD_ENTER_DOWNLOAD | dfu::kReplyBit));
    Write("updater_replies", "connect", connect);
    Bytes options{3, 0};
    AppendAnswer(options, SettingsReply(dfu::CMD_READ_SETTINGS | dfu::kReplyBit));
    AppendAnswer(options, Reply(dfu::CMD_WRITE_SETTINGS | dfu::kReplyBit));
    AppendAnswer(options, Reply(dfu::CMD_ENTER_DOWNLOAD | dfu::kReplyBit));
    Write("updater_replies", "connect-options", options);
    Bytes refused{2, 1};
    AppendAnswer(refused, Reply(0x91));
    Write("updater_replies", "connect-refused-short-collection", refused);
    Bytes defaults{4, 0};
    AppendAnswer(defaults, SettingsReply(dfu::CMD_READ_DEFAULTS | dfu::kReplyBit));
    AppendAnswer(defaults, Reply(dfu::CMD_WRITE_SETTINGS | dfu::kReplyBit));
    Write("updater_replies", "default", defaults);
    Bytes reads{5, 0};
    AppendAnswer(reads, announced);
    AppendAnswer(reads, fixed);
    // This record has control byte 2 instead of the 0 that AppendAnswer writes. It is still
    // followed by 64 bytes, so it is as long as the others.
    reads.push_back(2);
    reads.insert(reads.end(), 64, 0);
    Write("updater_replies", "reads", reads);
}

void DownloadLayouts() {
    // `ids` must hold vendor and product, in that order, exactly when bit 1 of `kind` is set. The
    // harness reads them only then; with a mismatch it would take id bytes for the image length,
    // or the length for ids, and everything after would shift.
    const auto input = [](uint8_t kind, std::initializer_list<uint16_t> ids, uint32_t imageLength,
                          const Report& layout) {
        Bytes b{kind};
        for (const uint16_t id : ids) AppendU16(b, id);
        AppendU32(b, imageLength);
        Append(b, layout);
        return b;
    };
    Write("download_layout", "fixed-1024", input(0, {}, 1024, LayoutReply(dfu::kLayoutFixed, 0, 0, 0)));
    Write("download_layout", "fixed-1",
          input(1, {}, 1, LayoutReply(dfu::kLayoutFixed, 0, 0, 0)));
    Write("download_layout", "announced-default",
          input(0, {}, 40000, LayoutReply(dfu::kLayoutAnnounced, 1024, 0x08004000, 0x18000)));
    Write("download_layout", "announced-2048",
          input(0, {}, 5000, LayoutReply(dfu::kLayoutAnnounced, 2048, 0x08004000, 0x18000)));
    // A block size that is no power of two: 100000 bytes make 7 blocks of 14025 and an eighth of
    // 1825 bytes.
    Write("download_layout", "announced-header-ids",
          input(2, {0xDF51, 0xDF51}, 100000,
                LayoutReply(dfu::kLayoutAnnounced, 14025, 0x08000000, 0x20000)));
    // The image is one byte longer than the announced region, 0x18001 against 0x18000.
    Write("download_layout", "announced-too-small",
          input(0, {}, 0x18001, LayoutReply(dfu::kLayoutAnnounced, 1024, 0x08004000, 0x18000)));
}

// --- Files and texts ----------------------------------------------------------------------------

uint8_t Check(const Bytes& bytes, size_t from, size_t count) {
    return ComputeChecksum(bytes.data() + from, static_cast<uint16_t>(count));
}

// A firmware file with a header: marker, ids, the region, a compile time and both check bytes.
Bytes FirmwareFile(uint16_t vendorId, uint16_t productId, size_t bodyLength, bool damaged) {
    Bytes file(1024 + bodyLength, 0);
    const auto u16 = [&](size_t at, uint16_t v) { PutU16(file.data() + at, v); };
    const auto u32 = [&](size_t at, uint32_t v) { PutU32(file.data() + at, v); };
    // The harness sees a header where byte 68 is 0x00 and byte 69 is 0x02, which is 0x0200 with
    // its low byte first.
    u16(68, 0x0200);
    u16(70, 1024);
    u32(72, 0x31);
    // The product id comes before the vendor id in the file, the reverse of the parameter order.
    u16(80, productId);
    u16(82, vendorId);
    u32(96, 0x08000000);
    u32(104, 0x20000);
    u32(108, 0x400);
    // This start and the length at 132 are the same numbers as in the announced layout replies, so
    // the file and the simulated device describe one region.
    u32(124, 0x08004000);
    u32(132, 0x18000);
    u32(168, 0x02);
    u32(172, 0x07);
    u32(180, 0x01);
    const uint32_t compiled[] = {2024, 5, 17, 14, 3, 59};
    for (size_t i = 0; i < 6; ++i) u32(264 + 4 * i, compiled[i]);
    // 13 is odd, so any 256 consecutive body bytes are all different; the pattern then repeats.
    for (size_t i = 0; i < bodyLength; ++i) file[1024 + i] = static_cast<uint8_t>(i * 13 + 5);
    // Computed after all header fields are in place, over bytes 0 to 1021, which leaves out both
    // check bytes. The second check covers the body alone, so the two do not depend on each other.
    file[1022] = Check(file, 0, 1022);
    file[1023] = Check(file, 1024, bodyLength);
    // Flips one bit after the checks were computed, so the body no longer matches its check byte
    // while the header still does. Offset 2000 is body byte 976, so a damaged file needs a body of
    // at least 977 bytes.
    if (damaged) file[2000] ^= 0x01;
    return file;
}

void FirmwareFiles() {
    Bytes plain(2048);
    // The pattern must not look like a header. Byte 68 comes out as 68 ^ 8 = 76, not 0x00, so the
    // harness expects the whole file to be the image.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i ^ (i >> 3));
    Write("firmware_file", "plain-image", plain);
    Write("firmware_file", "header-download-ids", FirmwareFile(0xDF51, 0xDF51, 7000, false));
    Write("firmware_file", "header-normal-ids", FirmwareFile(0x1AAD, 0x000F, 1500, false));
    Write("firmware_file", "header-damaged-body", FirmwareFile(0xDF51, 0xDF51, 3000, true));
    // The harness reads every input as a file name too, and these two end in an accepted
    // extension, the first in capitals. As firmware they are far too short to have a header.
    Write("firmware_file", "name-rom", Text("/home/service/Firmware V2.ROM"));
    Write("firmware_file", "name-tprom", Text("update.tprom"));
}

void ProfileFiles() {
    const auto input = [](std::string_view section, std::string_view key, std::string_view text) {
        Bytes b;
        Append(b, section);
        b.push_back(0);
        Append(b, key);
        b.push_back(0);
        Append(b, text);
        return b;
    };
    Write("profile_reader", "settings-hex",
          input("USB_VID_PID", "USB_VID", "[USB_VID_PID]\r\nUSB_VID=0x1AAD\r\nUSB_PID=0x000F\r\n"));
    // The lookup is in lower case while the file has capitals, blanks inside the brackets and
    // around the equals sign, and words after the number. [Other] holds the same key with the
    // value 1, so a search that ignored sections would return 1 instead of 15. 6829 is 0x1AAD in
    // decimal.
    Write("profile_reader", "settings-decimal-comments",
          input("usb_vid_pid", "usb_pid",
                "; the controller to update\n# kept by the service team\n[Other]\nUSB_PID=1\n"
                "[ USB_VID_PID ]\n  USB_VID = 6829 trailing words\n\tUSB_PID=\t15\n"));
    Write("profile_reader", "settings-negative",
          input("USB_VID_PID", "USB_VID", "[USB_VID_PID]\nUSB_VID=-5\nUSB_PID=+0x10\n"));
}

void SimOptionTexts() {
    const char* texts[][2] = {
        {"empty", ""},
        {"identity", "vid=0x1AAD,pid=0x000F,variant=0x0100"},
        {"plain-flat", "variant=0,channels=32x24,signal=flat:128,latency_us=0,seed=7"},
        {"hex-channels", "channels=0x190x0xF0,signal=ramp,reportlen=32"},
        {"download-mode", "mode=download,layout=0x0288:1024:0x08004000:0x18000,dfu_vid=0xDF51,replug_ms=0"},
        {"fixed-layout-dump", "layout=0x0200,dump=/tmp/application.bin"},
        {"faults", "fault=noreply@3+5,fault=badsum@7,fault=unplug@12;fault=wronglength@2"},
        {"two-controllers", "vid=0x1AAD;vid=0xDF51,mode=download"},
        {"dead-weak", "dead=3+0x10@40,weak=7:50+8:0,signal=flat:200,channels=32x24"},
    };
    // Each pair becomes one seed. The text converts from a C string and so ends at its first NUL;
    // the first pair gives a file of zero bytes.
    for (const auto& [name, text] : texts) Write("sim_options", name, Text(text));
}

// A NUL stands between arguments, with none after the last. The separator depends on whether bytes
// are already there, so the first argument must not be empty.
Bytes Arguments(std::initializer_list<std::string_view> args) {
    Bytes b;
    for (const std::string_view arg : args) {
        if (!b.empty()) b.push_back(0);
        Append(b, arg);
    }
    return b;
}

// The seeds mix the spellings of an option: one dash or two, and a value after an equals sign or
// as the next argument. A value given the second way has to be its own list element.
void CommandLines() {
    Write("viewer_command_line", "headless-capture",
          Arguments({"--simulate", "--frames", "100", "--snapshot", "orvanta-snapshot.png"}));
    Write("viewer_command_line", "simulate-options-trace",
          Arguments({"--simulate=channels=400x240,signal=flat:40", "--trace", "run.trace"}));
    Write("viewer_command_line", "screen", Arguments({"-screen=1920x1080", "-frames", "7"}));
    Write("viewer_command_line", "help", Arguments({"--help"}));
    Write("viewer_command_line", "check",
          Arguments({"--check", "-rule=reldiff:25%", "--tolerance", "5", "--json", "c.json",
                     "--junit=c.xml"}));
    Write("viewer_command_line", "version-unknown", Arguments({"--version", "--colour", "x"}));
    Write("updater_command_line", "download-options-wait",
          Arguments({"--download", "firmware.rom", "--options", "--wait", "30"}));
    Write("updater_command_line", "info", Arguments({"--info=firmware.tprom"}));
    Write("updater_command_line", "simulated-erase",
          Arguments({"--simulate=mode=download", "--erase", "image.rom", "--trace", "t.trace"}));
    Write("updater_command_line", "status-default", Arguments({"--status", "--default"}));
    Write("updater_command_line", "connect-ended-options", Arguments({"--connect", "--", "--wait"}));
    Write("updater_command_line", "window-file", Arguments({"--simulate", "--file", "sample.rom"}));
}

}  // namespace

int main(int argc, char** argv) {
    // The corpus directory is required, with no default, so a bare run writes nothing and returns
    // 2. The groups called below share only g_root and can run in any order.
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    g_root = argv[1];
    ReportDescriptors();
    HidrawSysfs();
    UsbLister();
    ViewerReplies();
    UpdaterReplies();
    DownloadLayouts();
    FirmwareFiles();
    ProfileFiles();
    SimOptionTexts();
    CommandLines();
    return 0;
}
