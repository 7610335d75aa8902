#pragma once
// The 1024-byte header of a firmware file: one table of its fields (name, offset, size) that the
// reader and the writer both go through, the fields as numbers, and the information text.
//
// A file has a header when the u16 at the firmware-version field is 0x0200. Numbers are
// little-endian. The header check byte covers the first headerLength - 2 bytes; the body check
// byte covers the body, its length counted in 16 bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/firmware/updater_context.h"

namespace irtouch {

inline constexpr uint16_t kHeaderMarker = 0x0200;

enum class HeaderFieldId : uint8_t {
    FirmwareVersion,  // kHeaderMarker when the file has a header
    HeaderLength,
    ProductModel,
    UsbPid,
    UsbVid,
    FlashStart,
    FlashLength,
    FlashPageLength,
    AppStart,
    AppLength,
    ProductType,
    ProductSeries,
    ProductInterface,
    CompileTime,  // six u32: year, month, day, hour, minute, second
    HeaderCheck,
    BodyCheck,
};

struct HeaderField {
    HeaderFieldId id;
    std::string_view name;
    std::size_t offset;
    std::size_t size;       // of one value: 1, 2 or 4 bytes
    std::size_t count = 1;  // values in a row
};

// The fields the updater reads or writes; the rest of the header is covered by the header check
// only. In the order of HeaderFieldId.
inline constexpr std::array<HeaderField, 16> kFirmwareHeaderFields{{
    {HeaderFieldId::FirmwareVersion, "firmware version", 68, 2},
    {HeaderFieldId::HeaderLength, "header length", 70, 2},
    {HeaderFieldId::ProductModel, "product model", 72, 4},
    {HeaderFieldId::UsbPid, "USB product id", 80, 2},
    {HeaderFieldId::UsbVid, "USB vendor id", 82, 2},
    {HeaderFieldId::FlashStart, "flash start", 96, 4},
    {HeaderFieldId::FlashLength, "flash length", 104, 4},
    {HeaderFieldId::FlashPageLength, "flash page length", 108, 4},
    {HeaderFieldId::AppStart, "application start", 124, 4},
    {HeaderFieldId::AppLength, "application length", 132, 4},
    {HeaderFieldId::ProductType, "product type", 168, 4},
    {HeaderFieldId::ProductSeries, "product series", 172, 4},
    {HeaderFieldId::ProductInterface, "product interface", 180, 4},
    {HeaderFieldId::CompileTime, "compile time", 264, 4, 6},
    {HeaderFieldId::HeaderCheck, "header check", 1022, 1},
    {HeaderFieldId::BodyCheck, "body check", 1023, 1},
}};

constexpr const HeaderField& FieldOf(HeaderFieldId id) {
    return kFirmwareHeaderFields[static_cast<std::size_t>(id)];
}

namespace header_layout {

// The table is the one place the offsets are written, so it is checked where it stands: every
// entry sits at its id's index, lies inside the header, and no two entries share a byte.
constexpr bool TableIsSound() {
    for (std::size_t i = 0; i < kFirmwareHeaderFields.size(); ++i) {
        const HeaderField& f = kFirmwareHeaderFields[i];
        if (static_cast<std::size_t>(f.id) != i) return false;
        if (f.size != 1 && f.size != 2 && f.size != 4) return false;
        if (f.count == 0 || f.offset + f.size * f.count > kFirmwareHeaderSize) return false;
        if (i > 0) {
            const HeaderField& before = kFirmwareHeaderFields[i - 1];
            if (before.offset + before.size * before.count > f.offset) return false;
        }
    }
    return true;
}
static_assert(TableIsSound());

}  // namespace header_layout

using HeaderBytes = std::span<const uint8_t, kFirmwareHeaderSize>;
using MutableHeaderBytes = std::span<uint8_t, kFirmwareHeaderSize>;

// The value `index` of a field, as its size reads it.
uint32_t ReadHeaderField(HeaderBytes header, HeaderFieldId id, std::size_t index = 0);
// Stores `value` in field `id`, cut to the field's size.
void WriteHeaderField(MutableHeaderBytes header, HeaderFieldId id, uint32_t value,
                      std::size_t index = 0);

// The fields of a header as numbers.
struct FirmwareHeader {
    uint16_t firmwareVersion = 0;
    uint16_t headerLength = 0;
    uint32_t productModel = 0;
    uint16_t usbPid = 0;
    uint16_t usbVid = 0;
    uint32_t flashStart = 0;
    uint32_t flashLength = 0;
    uint32_t flashPageLength = 0;
    uint32_t appStart = 0;
    uint32_t appLength = 0;
    uint32_t productType = 0;
    uint32_t productSeries = 0;
    uint32_t productInterface = 0;
    std::array<uint32_t, 6> compileTime{};
    uint8_t headerCheck = 0;
    uint8_t bodyCheck = 0;

    bool operator==(const FirmwareHeader&) const = default;
};

FirmwareHeader ParseFirmwareHeader(HeaderBytes header);
// Every field of `fields` into the header; the bytes that no field covers are left as they are.
void WriteFirmwareHeader(const FirmwareHeader& fields, MutableHeaderBytes header);

// The information box's text for a header.
std::string FirmwareInfoText(const FirmwareHeader& header);

}  // namespace irtouch
