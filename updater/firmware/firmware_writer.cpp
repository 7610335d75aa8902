#include "updater/firmware/firmware_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/report_frame.h"
#include "updater/firmware/firmware_file.h"

namespace irtouch {

namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeFirmwareFile(const FirmwareFileSpec& spec) {
    std::vector<uint8_t> file(kFirmwareHeaderSize, 0);
    Put16(file, 68, kHeaderMarker);
    Put16(file, 70, static_cast<uint16_t>(kFirmwareHeaderSize));
    Put32(file, 72, spec.productModel);
    Put16(file, 80, spec.usbPid);
    Put16(file, 82, spec.usbVid);
    Put32(file, 96, spec.flashStart);
    Put32(file, 104, spec.flashLength);
    Put32(file, 108, spec.flashPageLength);
    Put32(file, 124, spec.appStart);
    Put32(file, 132, spec.appLength);
    Put32(file, 168, spec.productType);
    Put32(file, 172, spec.productSeries);
    Put32(file, 180, spec.productInterface);
    for (std::size_t i = 0; i < spec.compileTime.size(); ++i)
        Put32(file, 264 + 4 * i, spec.compileTime[i]);
    // The header check covers the header up to its two check bytes; the body check counts the
    // body's length in 16 bits, as the reader does.
    file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(kFirmwareHeaderSize - 2));
    file[1023] = ComputeChecksum(spec.body.data(), static_cast<uint16_t>(spec.body.size()));
    file.insert(file.end(), spec.body.begin(), spec.body.end());
    return file;
}

std::vector<uint8_t> SampleImage(std::size_t length) {
    std::vector<uint8_t> image(length);
    uint32_t state = 0x2545F491u;
    for (uint8_t& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return image;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeError = errno;
    if (std::fclose(f) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

}  // namespace irtouch
