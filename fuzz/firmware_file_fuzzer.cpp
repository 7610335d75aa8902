// A firmware file as it arrives by e-mail: any bytes. The input is the file: the parser judges
// it, the loader's glue puts it into the image area (and must agree with the parser), and the
// same bytes are also read as a header for the information text and as a file name for the drop
// test.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/reply_platform.h"
#include "fuzz/support/silent_messages.h"
#include "link/hid_channel.h"
#include "updater/firmware/firmware_file.h"
#include "updater/firmware/firmware_parser.h"

namespace {

using namespace irtouch;

// Whether `bytes` holds nothing but `value`, compared a memory block at a time.
template <uint8_t kValue, size_t N>
bool AllAre(const std::array<uint8_t, N>& bytes, size_t from) {
    static const auto filled = [] {
        std::array<uint8_t, N> same;
        same.fill(kValue);
        return same;
    }();
    return std::memcmp(bytes.data() + from, filled.data() + from, N - from) == 0;
}

void CheckLoad(const UpdaterContext& context, bool loaded, const uint8_t* data, size_t size) {
    const FirmwareImage& image = context.image;
    const uint32_t length = context.state.m_imageLength;
    if (!loaded) {
        // A failed load leaves an empty image.
        FUZZ_CHECK(length == 0);
        FUZZ_CHECK(AllAre<kErasedByte>(image.area, 0));
        FUZZ_CHECK(AllAre<0>(image.header, 0));
        return;
    }
    FUZZ_CHECK(size >= 1 && size < kImageAreaSize);
    const bool hasHeader = size > 69 && data[68] == 0x00 && data[69] == 0x02;
    const size_t bodyOffset = hasHeader ? kFirmwareHeaderSize : 0;
    FUZZ_CHECK(size >= bodyOffset && length == size - bodyOffset);
    FUZZ_CHECK(std::equal(data + bodyOffset, data + size, image.area.begin()));
    FUZZ_CHECK(AllAre<kErasedByte>(image.area, length));
    if (hasHeader) FUZZ_CHECK(std::equal(data, data + kFirmwareHeaderSize, image.header.begin()));
}

// What the parser says of the bytes: a refusal only for a size out of range or a damaged header,
// and contents that are the very bytes of the input, split where a header ends.
void CheckParse(const FirmwareParseResult& parsed, const uint8_t* data, size_t size) {
    const bool sizeFits = size >= 1 && size <= kMaxFirmwareFileSize;
    if (const auto* refusal = std::get_if<FirmwareRefusal>(&parsed)) {
        FUZZ_CHECK((refusal->reason == FirmwareRefusal::Reason::Size) == !sizeFits);
        FUZZ_CHECK(!refusal->text.empty());
        return;
    }
    const auto& contents = std::get<FirmwareFileContents>(parsed);
    FUZZ_CHECK(sizeFits);
    const bool hasHeader = size > 69 && data[68] == 0x00 && data[69] == 0x02;
    FUZZ_CHECK(contents.header.has_value() == hasHeader);
    FUZZ_CHECK(contents.headerBytes.size() == (hasHeader ? kFirmwareHeaderSize : 0));
    if (hasHeader) FUZZ_CHECK(contents.headerBytes.data() == data);
    FUZZ_CHECK(contents.image.data() + contents.image.size() == data + size);
    FUZZ_CHECK(contents.image.size() == size - contents.headerBytes.size());
}

// The drop test's rule, written out once more: the name, cut to 1023 bytes and without the
// trailing NULs of its buffer, ends in ".rom" or ".tprom" in any case.
bool ExpectedFirmwareName(std::string_view name) {
    name = name.substr(0, 1023);
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.ends_with(".rom") || lower.ends_with(".tprom");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const FirmwareParseResult parsed = ParseFirmwareFile(bytes);
    CheckParse(parsed, data, size);

    fuzz::ReplyPlatform platform({0xDF51, 0xDF51, 0}, 64);
    HidChannel channel(platform, ChannelKind::Updater);
    FUZZ_CHECK(channel.Discover(0xDF51, 0xDF51) == 1);
    fuzz::SilentMessages messages;
    auto context = std::make_unique<UpdaterContext>(channel, messages);
    context->state.m_filePath = "fuzz.rom";

    const bool loaded = LoadFirmwareBytes(*context, bytes);
    FUZZ_CHECK(loaded == std::holds_alternative<FirmwareFileContents>(parsed));
    CheckLoad(*context, loaded, data, size);
    FUZZ_CHECK(loaded || messages.count > 0);
    if (loaded) CheckImageMatchesDevice(*context);

    // The information text of whatever the first 1024 bytes say, never cut short; and the table
    // writes back exactly the bytes it read.
    std::array<uint8_t, kFirmwareHeaderSize> header{};
    std::copy_n(data, std::min(size, header.size()), header.begin());
    const FirmwareHeader fields = ParseFirmwareHeader(header);
    const std::string info = FirmwareInfoText(fields);
    FUZZ_CHECK(info.starts_with("Firmware Info:") && info.ends_with("\n"));
    FUZZ_CHECK(info.find("MCU APP Length: 0x") != std::string::npos);
    std::array<uint8_t, kFirmwareHeaderSize> rewritten = header;
    WriteFirmwareHeader(fields, rewritten);
    FUZZ_CHECK(rewritten == header);

    const std::string_view name(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(IsFirmwareFileName(MakeFileNameBuffer(name)) == ExpectedFirmwareName(name));
    return 0;
}
