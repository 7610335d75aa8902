/*
 * Builds a firmware file in memory, makes repeatable filler for its body and puts bytes on disk.
 * The functions share no state: SampleImage's result can serve as the body for MakeFirmwareFile,
 * whose result can go to WriteFileBytes. Nothing here limits the body, while ParseFirmwareFile
 * refuses files above 102399 bytes, so with the 1024-byte header a body it accepts has at most
 * 101375.
 */
#include "updater/firmware/firmware_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "link/report_frame.h"
#include "platform/file_open.h"
#include "updater/firmware/firmware_header.h"

namespace irtouch {

std::vector<uint8_t> MakeFirmwareFile(const FirmwareFileFields& fields) {
    FirmwareHeader header;
    // HasHeaderMarker looks for the marker in this field; with another value the parser would take
    // the whole file for a plain image.
    header.firmwareVersion = kHeaderMarker;
    header.headerLength = static_cast<uint16_t>(kFirmwareHeaderSize);
    header.productModel = fields.productModel;
    header.usbPid = fields.usbPid;
    header.usbVid = fields.usbVid;
    header.flashStart = fields.flashStart;
    header.flashLength = fields.flashLength;
    header.flashPageLength = fields.flashPageLength;
    header.appStart = fields.appStart;
    header.appLength = fields.appLength;
    header.productType = fields.productType;
    header.productSeries = fields.productSeries;
    header.productInterface = fields.productInterface;
    header.compileTime = fields.compileTime;

    std::vector<uint8_t> file(kFirmwareHeaderSize, 0);
    const MutableHeaderBytes bytes = std::span(file).first<kFirmwareHeaderSize>();
    // The check bytes are summed over the header as written, so they are written last: the
    // header check covers the header up to its two check bytes, and the body check counts the
    // body's length in 16 bits, as the reader does.
    WriteFirmwareHeader(header, bytes);
    header.headerCheck =
        ComputeChecksum(file.data(), static_cast<uint16_t>(header.headerLength - 2));
    // For example, a body of 70000 bytes is summed over its first 70000 - 65536 = 4464 bytes.
    header.bodyCheck =
        ComputeChecksum(fields.body.data(), static_cast<uint16_t>(fields.body.size()));
    WriteHeaderField(bytes, HeaderFieldId::HeaderCheck, header.headerCheck);
    WriteHeaderField(bytes, HeaderFieldId::BodyCheck, header.bodyCheck);
    // This may reallocate the vector and leave the span in bytes dangling, so every header write
    // comes before it.
    file.insert(file.end(), fields.body.begin(), fields.body.end());
    return file;
}

std::vector<uint8_t> SampleImage(std::size_t length) {
    std::vector<uint8_t> image(length);
    // The seed must not be zero: these shifts and XORs turn zero into zero, and every byte would
    // be 0.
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
    std::string why;
    std::FILE* f = OpenFileForWriting(path, why);
    if (f == nullptr) {
        error = path + ": " + why;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Kept now because fclose may overwrite errno.
    const int writeError = errno;
    // fclose stands first so that the file is closed after a short write too; it also flushes, so
    // a full disk may show only here.
    if (std::fclose(f) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

}  // namespace irtouch
