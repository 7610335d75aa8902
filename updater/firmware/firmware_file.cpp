#include "updater/firmware/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "link/report_frame.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {

namespace {

constexpr std::size_t kMarkerOffset = 68;
constexpr std::size_t kHeaderCheckOffset = 1022;
constexpr std::size_t kBodyCheckOffset = 1023;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Fail(UpdaterContext& context, std::string_view text, MessageIcon icon = MessageIcon::None) {
    context.messages.Show(text, kCaptionBad, icon);
}

// Closes a file descriptor on every way out.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadWhole(int fd, uint8_t* buffer, std::size_t size, int& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) {
            // The file shrank between the size test and the read.
            error = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string CannotRead(const std::string& path, int error) {
    return "Cannot read the firmware file \"" + path + "\": " + std::strerror(error);
}

}  // namespace

FirmwareHeader ParseFirmwareHeader(const uint8_t* h) {
    FirmwareHeader f;
    f.firmwareVersion = U16(h + 68);
    f.headerLength = U16(h + 70);
    f.productModel = U32(h + 72);
    f.usbPid = U16(h + 80);
    f.usbVid = U16(h + 82);
    f.flashStart = U32(h + 96);
    f.flashLength = U32(h + 104);
    f.flashPageLength = U32(h + 108);
    f.appStart = U32(h + 124);
    f.appLength = U32(h + 132);
    f.productType = U32(h + 168);
    f.productSeries = U32(h + 172);
    f.productInterface = U32(h + 180);
    for (std::size_t i = 0; i < f.compileTime.size(); ++i) f.compileTime[i] = U32(h + 264 + 4 * i);
    f.headerCheck = h[kHeaderCheckOffset];
    f.bodyCheck = h[kBodyCheckOffset];
    return f;
}

std::string FirmwareInfoText(const FirmwareHeader& h) {
    // The compile time's numbers are printed as signed, as a "%d" conversion of them does.
    const auto s = [](uint32_t v) { return static_cast<int>(static_cast<int32_t>(v)); };
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Firmware Info:\n\nFirmware USB_VID: 0x%04X\nFirmware USB_PID: 0x%04X\n"
                  "Firmware Ver: 0x%04x\nCompile time: %02d-%02d-%02d %02d:%02d:%02d\n\n"
                  "Prodcut Type: 0x%02X\nProdcut Series: 0x%02X\nProdcut Model: 0x%02X\n"
                  "Prodcut Interface: 0x%02X\n\nMCU FLASH Start: 0x%08x\nMCU FLASH Length: 0x%08x\n"
                  "MCU FLASH Page Length: 0x%08x\nMCU APP Start: 0x%08x\nMCU APP Length: 0x%08x\n",
                  static_cast<unsigned>(h.usbVid), static_cast<unsigned>(h.usbPid),
                  static_cast<unsigned>(h.firmwareVersion), s(h.compileTime[0]),
                  s(h.compileTime[1]), s(h.compileTime[2]), s(h.compileTime[3]),
                  s(h.compileTime[4]), s(h.compileTime[5]), h.productType, h.productSeries,
                  h.productModel, h.productInterface, h.flashStart, h.flashLength,
                  h.flashPageLength, h.appStart, h.appLength);
    return text;
}

FileNameBuffer MakeFileNameBuffer(std::string_view name) {
    FileNameBuffer buffer{};
    std::copy_n(name.begin(), std::min(name.size(), buffer.size() - 1), buffer.begin());
    return buffer;
}

bool IsFirmwareFileName(const FileNameBuffer& buffer) {
    std::size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == '\0') --end;
    if (end == 0) return false;
    const std::string_view name(buffer.data(), end);
    const auto endsWith = [&](std::string_view suffix) {
        if (name.size() < suffix.size()) return false;
        const std::string_view tail = name.substr(name.size() - suffix.size());
        return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    return endsWith(".rom") || endsWith(".tprom");
}

bool LoadFirmwareImage(UpdaterContext& context) {
    UpdaterState& state = context.state;
    if (state.m_filePath.empty()) {
        state.ClearPlan();
        Fail(context, kTextPathUnavailable);
        context.SetFilePath(std::string(kTextPathPrompt));
        return false;
    }

    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kImageAreaSize]);
    if (!work) {
        Fail(context, kTextNoMemory);
        return false;
    }
    std::memset(work.get(), 0, kImageAreaSize);
    context.image.Clear();

    // A file that cannot be opened or read fails the load with an empty image and says which
    // file and why. The image length goes with the image.
    const std::string path = state.m_filePath;
    FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        const int error = errno;
        state.m_imageLength = 0;
        Fail(context, CannotRead(path, error));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        state.m_imageLength = 0;
        Fail(context, CannotRead(path, EISDIR));
        return false;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size == 0 || size >= kImageAreaSize) {
        state.ClearPlan();
        Fail(context, kTextOpenFileFailed);
        return false;
    }
    int error = 0;
    if (!ReadWhole(file.fd, work.get(), static_cast<std::size_t>(size), error)) {
        state.m_imageLength = 0;
        Fail(context, CannotRead(path, error));
        return false;
    }

    if (U16(work.get() + kMarkerOffset) != kHeaderMarker) {
        std::copy_n(work.get(), size, context.image.area.begin());
        state.m_imageLength = static_cast<uint32_t>(size);
        return true;
    }

    // The header check covers headerLength - 2 bytes from the start. A length below 2 would
    // wrap the count to almost 64 KiB and one above 1024 would run into the body: neither can
    // describe a real header, so the file is refused as damaged rather than summed past its
    // header. A file shorter than its header always fails (its body check byte reads 0 while an
    // empty sum is 0xAA), and is refused before anything past its end is summed.
    const uint16_t headerLength = U16(work.get() + 70);
    bool intact = size >= kFirmwareHeaderSize && headerLength >= 2 &&
                  headerLength <= kFirmwareHeaderSize;
    if (intact) {
        state.m_imageLength = static_cast<uint32_t>(size - kFirmwareHeaderSize);
        intact = ComputeChecksum(work.get(), static_cast<uint16_t>(headerLength - 2)) ==
                     work[kHeaderCheckOffset] &&
                 // The body count is 16 bits: a body longer than 65535 bytes is summed over its
                 // length modulo 65536, as stored files expect.
                 ComputeChecksum(work.get() + kFirmwareHeaderSize,
                                 static_cast<uint16_t>(size - kFirmwareHeaderSize)) ==
                     work[kBodyCheckOffset];
    }
    if (!intact) {
        state.m_imageLength = 0;
        Fail(context, kTextCheckFailed, MessageIcon::Warning);
        return false;
    }

    std::copy_n(work.get(), kFirmwareHeaderSize, context.image.header.begin());
    std::copy_n(work.get() + kFirmwareHeaderSize, size - kFirmwareHeaderSize,
                context.image.area.begin());
    context.messages.Show(FirmwareInfoText(ParseFirmwareHeader(context.image.header.data())),
                          kCaptionGood, MessageIcon::Information);
    return true;
}

bool CheckImageMatchesDevice(UpdaterContext& context) {
    const FirmwareHeader header = ParseFirmwareHeader(context.image.header.data());
    if (header.firmwareVersion == 0) return true;
    if (header.firmwareVersion == kHeaderMarker &&
        header.usbVid == context.channel.RememberedVendorId() &&
        header.usbPid == context.channel.RememberedProductId()) {
        context.messages.Show(kTextCheckOk, kCaptionGood, MessageIcon::Information);
        return true;
    }
    Fail(context, kTextIdsMismatch, MessageIcon::Warning);
    return false;
}

bool AcceptFirmwareFile(UpdaterContext& context, const std::string& path) {
    context.SetFilePath(path);
    if (LoadFirmwareImage(context)) {
        context.state.m_fileReady = 1;
        return true;
    }
    context.SetFilePath(std::string(kTextPathPrompt));
    context.state.m_fileReady = 0;
    return false;
}

void CancelFirmwareChoice(UpdaterContext& context) {
    context.state.m_fileReady = 0;
    context.SetFilePath(std::string(kTextPathPrompt));
}

void DropFirmwareFiles(UpdaterContext& context, const std::vector<std::string>& names) {
    if (names.size() != 1) {
        Fail(context, kTextDropCount);
        return;
    }
    if (!IsFirmwareFileName(MakeFileNameBuffer(names.front()))) {
        Fail(context, kTextDropName);
        return;
    }
    AcceptFirmwareFile(context, names.front());
}

}  // namespace irtouch
