// A firmware file as it arrives by e-mail: any bytes. The input is the file; it is loaded through
// a memory file under its /proc/self/fd name, as any path is, and the same bytes are also read
// as a header for the information text and as a file name for the drop test.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/reply_platform.h"
#include "fuzz/support/silent_messages.h"
#include "link/hid_channel.h"
#include "updater/firmware/firmware_file.h"

namespace {

using namespace irtouch;

// One memory file for the whole run, rewritten for every input.
int MemoryFile() {
    static const int fd = [] {
        const int made = ::memfd_create("firmware-fuzz", MFD_CLOEXEC);
        if (made < 0) std::abort();
        return made;
    }();
    return fd;
}

void WriteFile(int fd, const uint8_t* data, size_t size) {
    if (::ftruncate(fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
}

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
    const int fd = MemoryFile();
    WriteFile(fd, data, size);

    fuzz::ReplyPlatform platform({0xDF51, 0xDF51, 0}, 64);
    HidChannel channel(platform, ChannelKind::Updater);
    FUZZ_CHECK(channel.Discover(0xDF51, 0xDF51) == 1);
    fuzz::SilentMessages messages;
    auto context = std::make_unique<UpdaterContext>(channel, messages);
    context->state.m_filePath = "/proc/self/fd/" + std::to_string(fd);

    const bool loaded = LoadFirmwareImage(*context);
    CheckLoad(*context, loaded, data, size);
    FUZZ_CHECK(loaded || messages.count > 0);
    if (loaded) CheckImageMatchesDevice(*context);

    // The information text of whatever the first 1024 bytes say, never cut short.
    std::array<uint8_t, kFirmwareHeaderSize> header{};
    std::copy_n(data, std::min(size, header.size()), header.begin());
    const std::string info = FirmwareInfoText(ParseFirmwareHeader(header.data()));
    FUZZ_CHECK(info.starts_with("Firmware Info:") && info.ends_with("\n"));
    FUZZ_CHECK(info.find("MCU APP Length: 0x") != std::string::npos);

    const std::string_view name(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(IsFirmwareFileName(MakeFileNameBuffer(name)) == ExpectedFirmwareName(name));
    return 0;
}
